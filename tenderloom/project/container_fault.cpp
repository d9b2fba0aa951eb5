/*
 * Explains to the user why a container could not be unpacked. UnpackFailureText first checks for a
 * work-folder write failure, else classifies the file from its first four bytes and words that
 * fault with ContainerFaultText.
 */
#include "tenderloom/project/container_fault.h"

#include <cstdint>
#include <fstream>

namespace tl {

ContainerFault ClassifyUnreadableContainer(const ZipSignatures& sigs, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ContainerFault::Missing;
  unsigned char b[4] = {};
  in.read(reinterpret_cast<char*>(b), 4);
  const std::streamsize got = in.gcount();
  if (got == 0) return ContainerFault::Empty;
  // One to three bytes cannot hold a local header's signature word.
  if (got < 4) return ContainerFault::NotContainer;
  // The four bytes are read little-endian into one word to compare with the signatures.
  const uint32_t word = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                        uint32_t(b[3]) << 24;
  // Matching either the program's or the standard header means it began as a container but could
  // not be read.
  if (word == sigs.Local() || word == kZipProgramLocalSig || word == kZipStdLocalSig)
    return ContainerFault::Damaged;
  return ContainerFault::NotContainer;
}

std::string ContainerFaultText(ContainerFault fault, const std::string& fileName,
                               const std::string& kind) {
  const std::string name = "“" + ShownFileName(fileName) + "”";
  switch (fault) {
    case ContainerFault::Missing:
      return name + "无法读取。";
    case ContainerFault::Empty:
      return name + "是空文件，不是" + kind + "。";
    case ContainerFault::Damaged:
      return name + "已损坏（文件不完整或数据有误），无法解压。";
    case ContainerFault::NotContainer:
      return name + "不是" + kind + "（文件格式不符）。";
  }
  // Reached only for a value outside the four enumerators.
  return name + "无法读取。";
}

std::string UnpackFailureText(const ZipSignatures& sigs, const std::string& path,
                              const std::string& fileName, const UnpackWriteFailure& writeFailure,
                              const std::string& retry, const std::string& kind) {
  if (writeFailure) return UnpackWriteFailedText(fileName, writeFailure, retry);
  return ContainerFaultText(ClassifyUnreadableContainer(sigs, path), fileName, kind);
}

}  // namespace tl
