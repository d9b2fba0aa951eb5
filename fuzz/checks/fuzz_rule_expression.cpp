// Compiles and evaluates arbitrary expression texts against a bill-item view, with and without
// the constant folding; any failure must be an exception, never a crash or an overrun.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/checks/cgs_classes.h"
#include "tenderloom/checks/cgs_expression.h"
#include "tenderloom/checks/cgs_lists.h"
#include "tenderloom/checks/dzpb_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool asGbk = data[0] & 1;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (asGbk) text = tl::GbkToUtf8(text);  // exercise double-byte names and literals

  tl::TCGSFactory factory;
  tl::RegisterCGSClasses(factory);
  tl::FBFXRecord rec;
  rec.Code = "01-2";
  rec.Name = "土方开挖";
  rec.Amount = 3.5;
  tl::TFBFX view(&rec);
  tl::TList list;
  list.Add(&view);
  tl::TStringList context;
  context.AddObject("FBFX", &list);

  tl::TCGSExpression expr(factory);
  for (tl::TObject* obj : {static_cast<tl::TObject*>(&view), static_cast<tl::TObject*>(&context)}) {
    try {
      tl::Value v;
      expr.Evaluate(text, obj, v);
      (void)v.kind();
    } catch (const std::exception&) {
    }
  }
  try {
    tl::TExprParser p;  // without folding and without an adapter
    p.SetExpression(text);
    p.Compile();
    tl::Value v;
    p.Evaluate(v);
  } catch (const std::exception&) {
  }
  return 0;
}
