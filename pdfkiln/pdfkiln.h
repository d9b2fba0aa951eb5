// Pdfkiln: the PDF operations library, loaded at run time as "Pdfkiln.dll" from the binary folder.
//
// Every export is a plain C function. Strings going in are zero-terminated UTF-8; Boolean results
// are one byte (0 or 1). No exception ever leaves an export: a failure answers the failure value
// given below and leaves a message in the text handed out by PDFLastError.
//
// Callers resolve the exports with dlsym; the *Fn typedefs give their exact types.
#pragma once

#include <stdint.h>

#if defined(PDFKILN_BUILDING)
#define PDFKILN_API extern "C" __attribute__((visibility("default")))
#elif defined(__cplusplus)
#define PDFKILN_API extern "C"
#else
#define PDFKILN_API
#endif

#ifdef __cplusplus
using PdfkilnBool = uint8_t;
#else
typedef uint8_t PdfkilnBool;
#endif

// --- Document operations -------------------------------------------------------------------
// Each call works on its own objects; nothing survives it.

// Keeps the pages named by RangeList (see docs/pdfkiln.md: "1-3,5") and writes them to
// OutPDFFile. Answers whether OutPDFFile exists afterwards: an existing OutPDFFile is deleted
// first (also when the call then fails), unless it is PDFFile itself, which is then replaced only
// by a finished result.
PDFKILN_API PdfkilnBool SplitPDF(const char* PDFFile, const char* RangeList, const char* OutPDFFile);
// Joins Files[0..High] (High = number of files - 1) in order into OutFile; missing files are
// skipped. An existing OutFile is deleted first, as for SplitPDF. One existing file is copied;
// none answers 0. Answers whether OutFile exists afterwards.
PDFKILN_API PdfkilnBool MergePDF(const char* const* Files, int32_t High, const char* OutFile);
// Stamps Text in red outline letters along 45-degree lines over every page and saves in place.
// Transparency is a percentage (0 opaque, 100 invisible).
PDFKILN_API PdfkilnBool AddWatermarkPDF(const char* PDFFile, const char* Text, int32_t FontSize,
                                        int32_t Transparency);
// Numbers the pages at the bottom and saves in place. Only the low byte of IncludeFirstPage
// counts; with 0 the first page stays unnumbered and the second shows 1.
PDFKILN_API PdfkilnBool AddPageNumberPDF(const char* PDFFile, int32_t IncludeFirstPage);
// The number of pages, 0 for a missing or unreadable file.
PDFKILN_API int32_t GetPDFPageCount(const char* PDFFile);

// --- Bookmarks: one job per process --------------------------------------------------------
// Writing: BeginBookMark, ClearBookMark (loads the file, drops its outlines), AddBookMark...,
// SaveBookMark. Reading: InitBookMark, GetBookCount, GetBookMark 0..count-1, FinBookMark.
// Without a job: Boolean calls answer 0, AddBookMark and GetBookCount answer -1.
PDFKILN_API PdfkilnBool BeginBookMark(const char* PDFFile);
PDFKILN_API PdfkilnBool ClearBookMark(void);
// Answers the new outline's identifier (pass it back as ParentId of its children; 0 means top
// level), 0 on failure.
PDFKILN_API int32_t AddBookMark(const char* Title, int32_t ParentId, int32_t PageNum);
PDFKILN_API PdfkilnBool SaveBookMark(const char* OutFile);
PDFKILN_API PdfkilnBool InitBookMark(const char* PDFFile);
PDFKILN_API int32_t GetBookCount(void);
// Title receives a zero-terminated UTF-16 string owned by the job (valid until the job ends).
// ParentId is the parent entry's index + 1, 0 for a top-level entry.
PDFKILN_API PdfkilnBool GetBookMark(int32_t Index, int32_t* ParentId, int32_t* PageNo,
                                    const char16_t** Title);
PDFKILN_API PdfkilnBool FinBookMark(void);

// --- PDF printer: one job at a time --------------------------------------------------------
typedef void (*PdfkilnPrinterDoneProc)(const char16_t* PDFFile);
PDFKILN_API void InitPrinter(void);
PDFKILN_API void CallBackPrinterDone(PdfkilnPrinterDoneProc Proc);
PDFKILN_API PdfkilnBool CheckPrinterBusy(void);
PDFKILN_API void AddPrinterTask(const char* PDFFile);
// The printer name; the pointer stays valid until the next call or until unload.
PDFKILN_API const char* PDFPrintName(void);

// --- Errors -------------------------------------------------------------------------------
// The message of the last failing call (empty after a call that succeeded), UTF-8. Document
// operation failures start with their fixed prefixes ("合并PDF异常：" for MergePDF and so on).
// The pointer stays valid until the next call into the library.
PDFKILN_API const char* PDFLastError(void);

#ifdef __cplusplus
using SplitPDFFn = PdfkilnBool (*)(const char*, const char*, const char*);
using MergePDFFn = PdfkilnBool (*)(const char* const*, int32_t, const char*);
using AddWatermarkPDFFn = PdfkilnBool (*)(const char*, const char*, int32_t, int32_t);
using AddPageNumberPDFFn = PdfkilnBool (*)(const char*, int32_t);
using GetPDFPageCountFn = int32_t (*)(const char*);
using BeginBookMarkFn = PdfkilnBool (*)(const char*);
using ClearBookMarkFn = PdfkilnBool (*)();
using AddBookMarkFn = int32_t (*)(const char*, int32_t, int32_t);
using SaveBookMarkFn = PdfkilnBool (*)(const char*);
using InitBookMarkFn = PdfkilnBool (*)(const char*);
using GetBookCountFn = int32_t (*)();
using GetBookMarkFn = PdfkilnBool (*)(int32_t, int32_t*, int32_t*, const char16_t**);
using FinBookMarkFn = PdfkilnBool (*)();
using InitPrinterFn = void (*)();
using CallBackPrinterDoneFn = void (*)(PdfkilnPrinterDoneProc);
using CheckPrinterBusyFn = PdfkilnBool (*)();
using AddPrinterTaskFn = void (*)(const char*);
using PDFPrintNameFn = const char* (*)();
using PDFLastErrorFn = const char* (*)();
#endif
