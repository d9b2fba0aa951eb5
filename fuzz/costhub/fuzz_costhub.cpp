// Feeds arbitrary bytes to the budget-document reader as a single-project document and as an
// index document, then walks everything the import asks of them: table lookups, cursors in
// both directions, record counts, resource filters and links, fee values and the column
// expressions. Any input must end in a tree or a clean error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "costhub/costhub_plugin.h"
#include "tenderloom/import/costhub_readers.h"

namespace {

using namespace tl;

const char* const kExpressions[] = {"code", "gcl&dj", "name@X1@nodetype", "hj&&",       "@",
                                    "&",    "name@ ", "GUID@sfzg",        "Sum&FLValue"};

void Walk(IQnEntityTable& t, ISingleProject* p) {
  t.GetRecordCount();
  int steps = 0;
  for (t.First(); !t.Eof() && steps < 10000; t.Next(), ++steps) {
    IPtr<IQnEntity> row;
    t.GetCurrent(row);
    if (!row) break;
    for (const char* e : kExpressions) {
      try {
        EvalCostHubColumn(*row, e);
      } catch (const std::exception&) {
      }
    }
    double v = 0;
    if (p) p->GetFeeValue(row.get(), "rgf", v);
    if (IPtr<IQD> qd = row.Query<IQD>()) {
      const int32_t n = qd->GetResourceCount();
      for (int32_t i = -1; i <= n; ++i) {
        IPtr<IZmglj> link;
        qd->GetResource(i, link);
      }
    }
  }
  t.Last();
  for (int i = 0; i < 10000 && !t.Bof(); ++i) t.Prior();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    IPtr<ISingleProject> p = MakeInterfaced<ISingleProject, TSingleProjectImpl>();
    try {
      static_cast<TSingleProjectImpl*>(p.get())->LoadBytes(bytes);
    } catch (const std::exception&) {
    }
    for (const char* tag : {"FBFX", "CSXM", "HZFX", "QTXM", "GLHZ", "FL", "CustomGLHZ"}) {
      IPtr<IQDTable> qd;
      p->GetQD(tag, qd);
      if (qd) Walk(*qd, p.get());
      IPtr<IQFBTable> qfb;
      p->GetQFB(tag, qfb);
      if (qfb) Walk(*qfb, p.get());
      IPtr<IQnEntityTable> flb;
      p->GetFLB(tag, flb);
      if (flb) Walk(*flb, p.get());
      for (uint8_t kind : {0, 1, 2, 3, 4, 5, 6, 11, 12, 200}) {
        IPtr<IResourceTable> res;
        p->GetResources(tag, kind, res);
        if (res) Walk(*res, p.get());
      }
    }
    IPtr<IQnEntityTable> info;
    p->GetProjectInfo(info);
    if (info) Walk(*info, p.get());
    for (int32_t id = -1; id < 40; ++id) {
      IPtr<IResourceItem> r;
      p->GetResourceItem(id, r);
    }
  }
  {
    IPtr<IBudgetProject> b = MakeInterfaced<IBudgetProject, TBudgetProjectImpl>();
    try {
      static_cast<TBudgetProjectImpl*>(b.get())->LoadBytes(bytes);
    } catch (const std::exception&) {
    }
    for (int32_t i = 0; i < 40; ++i) {
      IPtr<IBudgetItem> item;
      b->GetItem(i, item);
      IPtr<IBudgetGroup> group;
      b->GetGroup(i, group);
      if (group) Walk(*group, nullptr);
    }
  }
  return 0;
}
