// The burning component over libburn (drives, media, the write) and libisofs (the ISO 9660 image
// with Joliet and Rock Ridge names).
#include "tenderloom/burn/disc_burner.h"

// clang-format off
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>
// clang-format on
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

// libburn declares itself inside namespace burn for C++; libisofs declares its own global
// struct burn_source, the same C type: the image's source is handed over by a cast.
using namespace burn;

namespace tl {

namespace {

// This only reinterprets the pointer; the object libisofs created is the one libburn reads and
// frees.
burn::burn_source* AsBurnSource(::burn_source* s) {
  return reinterpret_cast<burn::burn_source*>(s);
}

// libburn and libisofs are initialised once per process and stay so until it ends.
bool InitLibraries() {
  // The static local runs the lambda once, even with concurrent first calls. A failure is
  // remembered, so later calls return false without trying again.
  static const bool ok = [] {
    if (!iso_init()) return false;
    if (!burn_initialize()) return false;
    // Messages go to the debug callback, not to the terminal.
    burn_msgs_set_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"),
                             const_cast<char*>("tenderloom: "));
    iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"),
                            const_cast<char*>("tenderloom: "));
    // Names on disk are UTF-8 whatever the locale says.
    iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
    return true;
  }();
  return ok;
}

// One entry of the device list. imageFile marks a "stdio:" pseudo-drive, which changes how
// DiscReady, StartWrite and Eject treat it.
struct Device {
  std::string address;  // libburn drive address ("/dev/sr0", "stdio:/path")
  std::string name;
  bool imageFile = false;
};

// Grabs the drive at `address`; null when it cannot be grabbed.
struct GrabbedDrive {
  burn_drive_info* info = nullptr;
  burn_drive* drive = nullptr;
  // The address is copied because the call takes a non-const char*. `drive` stays null unless
  // exactly one drive was grabbed.
  explicit GrabbedDrive(const std::string& address) {
    std::string adr = address;
    if (burn_drive_scan_and_grab(&info, adr.data(), 1) == 1 && info) drive = info[0].drive;
  }
  // The drive is released without ejecting before the info array it came from is freed.
  ~GrabbedDrive() {
    if (drive) burn_drive_release(drive, 0);
    if (info) burn_drive_info_free(info);
  }
};

// The expected order of calls is Initialize, Devices, SelectDevice, BuildImage, then StartWrite.
// The image and the writer thread belong to this object, and running_ is the only state shared
// with that thread.
class LibBurnBurner : public IDiscBurner {
 public:
  LibBurnBurner(std::vector<std::string> imageFiles, bool scanDrives)
      : imageFiles_(std::move(imageFiles)), scanDrives_(scanDrives) {}
  ~LibBurnBurner() override {
    // The writer lambda writes running_ through `this`, so the thread must end before the members
    // do.
    if (writer_.joinable()) writer_.join();
    FreeImage();
  }

  bool Initialize() override { return InitLibraries(); }

  std::vector<std::string> Devices() override {
    // The list is rebuilt on every call. selected_ is not reset, so it indexes the new list.
    devices_.clear();
    if (scanDrives_) {
      burn_drive_info* list = nullptr;
      unsigned int count = 0;
      while (burn_drive_scan(&list, &count) == 0) usleep(100000);
      for (unsigned int i = 0; list && i < count; ++i) {
        char adr[BURN_DRIVE_ADR_LEN] = {};
        // A drive whose address cannot be read is left out, so display indexes follow only the
        // listed drives.
        if (burn_drive_d_get_adr(list[i].drive, adr) <= 0) continue;
        Device d;
        d.address = adr;
        d.name = std::string(list[i].vendor) + " " + list[i].product + " (" + adr + ")";
        devices_.push_back(d);
      }
      if (list) burn_drive_info_free(list);
    }
    // Image files come after every real drive. With two drives, the first image file is index 2.
    for (const std::string& f : imageFiles_)
      devices_.push_back({"stdio:" + f, "映像文件: " + f, true});
    std::vector<std::string> names;
    for (const Device& d : devices_) names.push_back(d.name);
    return names;
  }

  bool SelectDevice(int index) override {
    // The index is checked against the list from the last Devices() call.
    if (index < 0 || size_t(index) >= devices_.size()) return false;
    selected_ = index;
    return true;
  }

  bool DiscReady(int timeoutMs) override {
    if (selected_ < 0) return false;
    const Device& d = devices_[size_t(selected_)];
    // The drive is held only for this check and is released when `g` goes out of scope.
    GrabbedDrive g(d.address);
    if (!g.drive) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    burn_disc_status s = burn_disc_get_status(g.drive);
    // Only an unready medium is waited for; with 5000 ms that is about 50 polls of 100 ms.
    while (s == BURN_DISC_UNREADY && std::chrono::steady_clock::now() < until) {
      usleep(100000);
      s = burn_disc_get_status(g.drive);
    }
    if (s == BURN_DISC_BLANK || s == BURN_DISC_APPENDABLE) return true;
    // An image file that exists already is overwritten as a whole.
    return d.imageFile && s == BURN_DISC_FULL;
  }

  bool BuildImage(const std::string& folder, int* files, int* folders,
                  std::string* error) override {
    // Any earlier image is dropped first, even when this build then fails.
    FreeImage();
    if (!InitLibraries()) return Fail(error, "libisofs cannot start");
    if (iso_image_new("TENDERLOOM", &image_) < 0 || !image_)
      return Fail(error, "cannot start an image");
    // Links met inside added folders are not followed, and hidden entries are kept.
    iso_tree_set_follow_symlinks(image_, 0);
    iso_tree_set_ignore_hidden(image_, 0);
    std::error_code ec;
    // Only the folder's top level is walked here. A subfolder becomes a new root directory of the
    // same name, filled recursively, and a regular file is added at the root. Links and other
    // kinds at this level are skipped.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
      const std::string path = e.path().string();
      int r = 0;
      if (e.is_directory(ec) && !e.is_symlink(ec)) {
        IsoDir* dir = nullptr;
        r = iso_tree_add_new_dir(iso_image_get_root(image_), e.path().filename().c_str(), &dir);
        if (r >= 0) r = iso_tree_add_dir_rec(image_, dir, path.c_str());
      } else if (e.is_regular_file(ec) && !e.is_symlink(ec)) {
        r = iso_tree_add_node(image_, iso_image_get_root(image_), path.c_str(), nullptr);
      }
      if (r < 0) return Fail(error, "cannot add " + path);
    }
    // A folder that cannot be opened ends the loop at once and is reported here.
    if (ec) return Fail(error, "cannot read " + folder);
    int f = 0, d = 0;
    // A root holding a.txt and sub/b.txt gives files 2 and folders 1.
    Count(iso_image_get_root(image_), &f, &d);
    if (files) *files = f;
    if (folders) *folders = d;
    return true;
  }

  bool StartWrite(const TBurnSettings& settings, std::function<void(const std::string&)> debug,
                  std::function<void(bool, const std::string&)> done) override {
    // Three conditions refuse a write: no image, no device, or a write still running. The first
    // that applies is named in `debug`.
    if (!image_ || selected_ < 0 || running_) {
      debug(!image_ ? "no image" : selected_ < 0 ? "no device" : "already writing");
      return false;
    }
    // A finished thread must be joined before writer_ is reassigned; assigning to a joinable
    // std::thread ends the program.
    if (writer_.joinable()) writer_.join();
    // ISO 9660 volume IDs hold 32 bytes; the Joliet one carries the Chinese label.
    const std::string label = CutUtf8(settings.volumeLabel, 32);
    iso_image_set_volume_id(image_, label.c_str());
    IsoWriteOpts* opts = nullptr;
    if (iso_write_opts_new(&opts, 0) < 0) {
      debug("image: no write options");
      return false;
    }
    iso_write_opts_set_rockridge(opts, 1);
    iso_write_opts_set_joliet(opts, settings.joliet ? 1 : 0);
    iso_write_opts_set_joliet_longer_paths(opts, 1);
    // Windows reads the Joliet tree: names up to kJolietNameLimit UTF-16 units reach it whole
    // (the standard's 64 would cut a long Chinese file name), characters outside the basic
    // plane as they are instead of '_'.
    iso_write_opts_set_joliet_long_names(opts, 1);
    iso_write_opts_set_joliet_utf16(opts, 1);
    // The primary volume ID keeps the label's UTF-8 bytes (as xorriso writes them) instead of
    // underscores; the Joliet volume ID carries it as UCS-2 for Windows readers.
    iso_write_opts_set_relaxed_vol_atts(opts, 1);
    iso_write_opts_set_output_charset(opts, "UTF-8");
    ::burn_source* src = nullptr;
    const int r = iso_image_create_burn_source(image_, opts, &src);
    // The options are freed once the burn source exists, and also before the error check.
    iso_write_opts_free(opts);
    if (r < 0 || !src) {
      debug(std::string("image: ") + iso_error_to_msg(r));
      return false;
    }
    // This is set before the thread starts, so a second StartWrite is refused at once. The thread
    // clears it before calling `done`, so `done` may start the next write.
    running_ = true;
    // The address is copied so that the thread never reads devices_, which Devices() may rebuild.
    const std::string address = devices_[size_t(selected_)].address;
    // An image file has no sessions to leave open.
    TBurnSettings used = settings;
    if (devices_[size_t(selected_)].imageFile) used.finalize = true;
    writer_ = std::thread(
        [this, src, settings = used, address, debug = std::move(debug), done = std::move(done)] {
          std::string error;
          // Write takes over `src` and releases it.
          const bool ok = Write(address, AsBurnSource(src), settings, debug, &error);
          running_ = false;
          done(ok, error);
        });
    return true;
  }

  void Eject() override {
    if (selected_ < 0 || devices_[size_t(selected_)].imageFile) return;
    GrabbedDrive g(devices_[size_t(selected_)].address);
    if (g.drive) {
      // Releasing with 1 ejects the disc. The pointer is nulled so that the destructor does not
      // release the drive again; it still frees the info array.
      burn_drive_release(g.drive, 1);
      g.drive = nullptr;
    }
  }

 private:
  static bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
  }

  // The cut backs over continuation bytes so no character is split. Eleven 3-byte characters (33
  // bytes) cut to 32: s[32] and s[31] are continuation bytes, s[30] is a lead byte, so 30 bytes
  // (10 characters) remain.
  static std::string CutUtf8(const std::string& s, size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
  }

  // Counting is recursive and only directory and file nodes count. A subtree whose children cannot
  // be listed adds nothing.
  static void Count(IsoDir* dir, int* files, int* folders) {
    IsoDirIter* it = nullptr;
    if (iso_dir_get_children(dir, &it) < 0) return;
    IsoNode* node = nullptr;
    while (iso_dir_iter_next(it, &node) == 1) {
      if (iso_node_get_type(node) == LIBISO_DIR) {
        ++*folders;
        Count(reinterpret_cast<IsoDir*>(node), files, folders);
      } else if (iso_node_get_type(node) == LIBISO_FILE) {
        ++*files;
      }
    }
    iso_dir_iter_free(it);
  }

  // Runs on the writer thread.
  static bool Write(const std::string& address, burn::burn_source* src,
                    const TBurnSettings& settings,
                    const std::function<void(const std::string&)>& debug, std::string* error) {
    // The fifo buffers 1024 chunks of 2048 bytes, 2 MiB in all. The caller's reference to `src` is
    // dropped once the fifo wraps it.
    burn::burn_source* fifo = burn_fifo_source_new(src, 2048, 1024, 0);
    burn_source_free(src);
    if (!fifo) return Fail(error, "no buffer");
    GrabbedDrive g(address);
    if (!g.drive) {
      burn_source_free(fifo);
      // Every failure sends this exact text; the burn window compares it to show its own message.
      debug(">>> ERROR GETTING NEXT WRITABLE ADDRESS");
      return Fail(error, "the drive cannot be grabbed");
    }
    burn_disc* disc = burn_disc_create();
    burn_session* session = burn_session_create();
    burn_disc_add_session(disc, session, BURN_POS_END);
    burn_track* track = burn_track_create();
    // The disc gets one session with one mode 1 data track fed by the fifo.
    burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
    burn_track_set_source(track, fifo);
    burn_session_add_track(session, track, BURN_POS_END);
    burn_write_opts* wo = burn_write_opts_new(g.drive);
    burn_write_opts_set_perform_opc(wo, settings.opc ? 1 : 0);
    burn_write_opts_set_underrun_proof(wo, settings.underrunProof ? 1 : 0);
    // Multi-session writing keeps the disc open unless finalize is set, as it always is for an
    // image file.
    burn_write_opts_set_multi(wo, settings.finalize ? 0 : 1);
    burn_write_opts_set_simulate(wo, 0);
    char reasons[BURN_REASONS_LEN] = {};
    bool ok = false;
    // A result of none means the drive and medium allow no write type for this disc; libburn's
    // reasons become the error text.
    if (burn_write_opts_auto_write_type(wo, disc, reasons, 0) == BURN_WRITE_NONE) {
      debug(">>> ERROR GETTING NEXT WRITABLE ADDRESS");
      Fail(error, reasons);
    } else {
      burn_drive_set_speed(g.drive, 0, settings.speed);
      // The write runs in libburn's own thread. This loop waits until it has left spawning, then
      // polls every 100 ms until the drive is idle.
      burn_disc_write(wo, disc);
      while (burn_drive_get_status(g.drive, nullptr) == BURN_DRIVE_SPAWNING) usleep(50000);
      burn_progress p{};
      int lastPercent = -1;
      while (burn_drive_get_status(g.drive, &p) != BURN_DRIVE_IDLE) {
        if (p.sectors > 0) {
          // Sector 1200 of 4800 gives 25. A percent is sent only when it changes, and only once
          // the total is known.
          const int percent = int(100.0 * p.sector / p.sectors);
          if (percent != lastPercent) debug(std::to_string(percent) + "%");
          lastPercent = percent;
        }
        usleep(100000);
      }
      ok = burn_drive_wrote_well(g.drive) == 1;
      if (!ok) {
        debug(">>> ERROR GETTING NEXT WRITABLE ADDRESS");
        Fail(error, "the write failed");
      }
    }
    // The objects are freed after the drive is idle, with the fifo last.
    burn_write_opts_free(wo);
    burn_track_free(track);
    burn_session_free(session);
    burn_disc_free(disc);
    burn_source_free(fifo);
    return ok;
  }

  void FreeImage() {
    if (image_) iso_image_unref(image_);
    image_ = nullptr;
  }

  std::vector<std::string> imageFiles_;
  bool scanDrives_;
  std::vector<Device> devices_;
  // -1 until SelectDevice succeeds.
  int selected_ = -1;
  IsoImage* image_ = nullptr;
  std::thread writer_;
  // Atomic because the writer thread clears it while the UI thread reads it in StartWrite.
  std::atomic<bool> running_{false};
};

}  // namespace

std::unique_ptr<IDiscBurner> MakeLibBurnBurner(std::vector<std::string> imageFiles,
                                               bool scanDrives) {
  return std::make_unique<LibBurnBurner>(std::move(imageFiles), scanDrives);
}

}  // namespace tl
