// The rule object model: adapters, dotted paths, key members, SUM and member listings.
#include <gtest/gtest.h>

#include "checks_test_support.h"

namespace tl {
namespace {

using testing_support::RuleWorld;

// A small class with a Boolean, an object reference and a self reference (a cycle).
struct TNode : TObject {
  TL_DECLARE_CLASS(TNode)
  bool Flag = true;
  double Size = 1.5;
  TNode* Next = nullptr;
  TFBFX* Item = nullptr;
};
// Registers four members, which is why GetMembers returns four lines. Next is typed against the
// TObject class info but listed as TNode through TypeName.
TL_DEFINE_CLASS(TNode, TObject) {
  b.Bool("Flag", &TNode::Flag);
  b.Float("Size", &TNode::Size);
  b.ObjectRef("Next", &TNode::Next, TObject::StaticClassInfo()).TypeName("TNode");
  b.ObjectRef("Item", &TNode::Item, TFBFX::StaticClassInfo());
}

// Three keyed items (12, 13 and -1) go into fbfx. The context names that list FBFX and adds an
// entry Empty with no object.
class CgsTest : public ::testing::Test {
 protected:
  RuleWorld w;
  TList fbfx;
  TStringList context;
  void SetUp() override {
    fbfx.Add(w.AddItem(12, 3.0, "A"));
    fbfx.Add(w.AddItem(13, 4.0, "B"));
    fbfx.Add(w.AddItem(-1, 100.0, "no key"));  // Id -1 reads as 0: still a key value
    context.AddObject("FBFX", &fbfx);
    context.AddObject("Empty", nullptr);
  }
  Value Eval(const std::string& text) { return w.Eval(text, &context); }
};

TEST_F(CgsTest, DottedPathsReachItemsByKeyAndSumAddsUp) {
  // Names match regardless of case. SUM adds 3 + 4 + 100 = 107.
  EXPECT_EQ(Eval("FBFX.12.Amount"), Value(3.0));
  EXPECT_EQ(Eval("fbfx.13.amount"), Value(4.0));
  EXPECT_EQ(Eval("FBFX.SUM.Amount"), Value(107.0));
  EXPECT_EQ(Eval("FBFX.sum.amount"), Value(107.0));
  EXPECT_EQ(Eval("FBFX.SUM.Code"), Value(0.0));  // texts that are no numbers are skipped
  try {
    Eval("FBFX.99.Amount");
    FAIL();
  } catch (const ERuleError& e) {
    // The message carries the path in upper case.
    EXPECT_STREQ(e.what(), "[FBFX.99.AMOUNT] Not Find Or Cannot Get.");
  }
  EXPECT_THROW(Eval("FBFX"), ERuleError);     // a list has no plain value
  EXPECT_THROW(Eval("Empty.X"), ERuleError);  // an entry without an object
}

TEST_F(CgsTest, DuplicateKeysReachTheFirstItemAndSumCountsItTwice) {
  fbfx.Add(w.AddItem(12, 50.0, "dup"));
  // A key lookup returns the first item with that key. The sum is 110 rather than 157, so the
  // duplicate counts with the first item's 3.0, not its own 50.
  EXPECT_EQ(Eval("FBFX.12.Amount"), Value(3.0));
  EXPECT_EQ(Eval("FBFX.SUM.Amount"), Value(3.0 + 4.0 + 100.0 + 3.0));
}

TEST_F(CgsTest, WritesThroughPaths) {
  // An assignment yields the assigned value as written, here the integer 9. records[1] is the item
  // keyed 13.
  EXPECT_EQ(Eval("FBFX.13.SumPrice := 9"), Value(int32_t(9)));
  EXPECT_EQ(w.records[1]->SumPrice, 9.0);
  EXPECT_EQ(Eval("FBFX.13.Missing := 9"), Value(int32_t(9)));  // silently nothing
  // A SUM step cannot be assigned to.
  EXPECT_THROW(Eval("FBFX.SUM.Amount := 1"), ERuleError);
}

TEST_F(CgsTest, ItemsWithoutKeyValueAreInvisible) {
  TNode node;
  TList plain;  // objects without a key member: nothing is listed or found
  plain.Add(&node);
  TStringList ctx;
  ctx.AddObject("Plain", &plain);
  // Without a key member, index 0 finds nothing, and the sum over no items is 0.
  EXPECT_THROW(w.Eval("Plain.0.Size", &ctx), ERuleError);
  EXPECT_EQ(w.Eval("Plain.SUM.Size", &ctx), Value(0.0));
  EXPECT_TRUE(w.factory.GetAdapter(&plain)->GetMembers().empty());

  IPtr<ICGSClassEx> a = w.factory.GetAdapter(&fbfx);
  // Emptying an item's Code leaves the listing at three lines. The item whose Id is -1 is listed
  // under the key 0.
  w.records[1]->Code = "";
  auto lines = a->GetMembers();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "12@TFBFX");
  EXPECT_EQ(lines[2], "0@TFBFX");
}

TEST_F(CgsTest, FactoryPicksAdaptersByClass) {
  TNode node;
  IPtr<ICGSClassEx> a = w.factory.GetAdapter(&node);
  ASSERT_TRUE(a);
  // The adapter class follows the object's kind: a plain object, a list, a string list, or a
  // bill-item view.
  EXPECT_EQ(dynamic_cast<TCGSObject*>(a.get())->ClassName(), "TCGSObject");
  EXPECT_EQ(dynamic_cast<TCGSClass*>(w.factory.GetAdapter(&fbfx).get())->ClassName(), "TCGSList");
  EXPECT_EQ(dynamic_cast<TCGSClass*>(w.factory.GetAdapter(&context).get())->ClassName(),
            "TCGSStrings");
  EXPECT_EQ(dynamic_cast<TCGSClass*>(w.factory.GetAdapter(w.views[0].get()).get())->ClassName(),
            "TKeyedFBFXAdapter");
  EXPECT_FALSE(w.factory.GetAdapter(nullptr));
  // Asking an object for the SUM keyword gives no adapter.
  EXPECT_FALSE(w.factory.GetAdapter(&node, CGSNameHash("SUM")));  // keyword: objects have none
  EXPECT_TRUE(a.Query<ICGSObjectInfo>());
}

TEST_F(CgsTest, ObjectMembersBooleansAndObjectSteps) {
  TNode node, other;
  node.Next = &other;
  other.Flag = false;
  node.Item = w.views[0].get();
  EXPECT_EQ(w.Eval("Flag", &node), Value("True"));          // Booleans read as text
  EXPECT_EQ(w.Eval("Flag = 'True'", &node), Value(false));  // the literal is TRUE
  EXPECT_EQ(w.Eval("Next.Flag", &node), Value("False"));
  EXPECT_EQ(w.Eval("Item.Amount", &node), Value(3.0));
  // Reads "True" and "False" and gives false.
  EXPECT_EQ(w.Eval("Flag and Next.Flag", &node), Value(false));
  // other.Next is null, so the second step has no object.
  EXPECT_THROW(w.Eval("Next.Next.Flag", &node), ERuleError);  // holds no object
  EXPECT_THROW(w.Eval("Size.X", &node), ERuleError);          // not an object
  EXPECT_EQ(w.Eval("Next.Size := 2.5", &node), Value(2.5));
  EXPECT_EQ(other.Size, 2.5);

  IPtr<ICGSClassEx> a = w.factory.GetAdapter(&node);
  auto members = a->GetMembers();
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0], "Flag@Boolean");
  EXPECT_EQ(members[1], "Size@Double");
  EXPECT_EQ(members[2], "Next@TNode");
  Value v;
  a->GetValueByHash(CGSNameHash("size"), v);
  EXPECT_EQ(v, Value(1.5));
  // A miss overwrites v with an empty Value rather than leaving 1.5 in place.
  a->GetValueByHash(CGSNameHash("nothing"), v);
  EXPECT_EQ(v, Value());
}

TEST_F(CgsTest, ListingsDescendAndStopAtCycles) {
  TNode node, other;
  node.Next = &other;
  other.Next = &node;  // a cycle through published properties
  IPtr<ICGSClassEx> a = w.factory.GetAdapter(&node);
  auto all = a->GetAllMembers();
  EXPECT_NE(std::find(all.begin(), all.end(), "Next.Flag@Boolean"), all.end());
  // The cycle between node and other is cut off, so the listing stays under 20 lines.
  EXPECT_LT(all.size(), 20u);

  IPtr<ICGSClassEx> c = w.factory.GetAdapter(&context);
  auto lines = c->GetAllMembers();
  EXPECT_EQ(lines[0], "FBFX@TList");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "FBFX.12@TFBFX"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "FBFX.13.Amount@Double"), lines.end());
  // An entry without an object is listed with the type text Unknow.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Empty@Unknow"), lines.end());

  IPtr<ICGSClassEx> list = w.factory.GetAdapter(&fbfx);
  auto* la = dynamic_cast<TCGSListClass*>(list.get());
  IPtr<ICGSClassEx> sum = la->GetChild("SUM");
  ASSERT_TRUE(sum);
  auto counts = sum->GetMembers();
  // The SUM child lists the same 36 names as the bill-item view, each followed by 3 in place of a
  // type name.
  ASSERT_EQ(counts.size(), 36u);
  EXPECT_EQ(counts[0], "Id@3");
  EXPECT_EQ(counts[6], "Amount@3");
}

TEST_F(CgsTest, SumOverNamedListsAndLargeLists) {
  TNode a, b;
  b.Size = 2.0;
  TStringList named;
  named.AddObject("A", &a);
  named.AddObject("B", &b);
  named.AddObject("None", nullptr);  // no object: no item
  // 1.5 + 2.0 = 3.5, and the entry without an object adds nothing.
  EXPECT_EQ(w.Eval("SUM.Size", &named), Value(3.5));

  // A sum over a whole table runs in one pass over the list.
  TList big;
  for (int i = 1; i <= 20000; ++i) big.Add(w.AddItem(i, 0.5));
  big.Add(w.AddItem(7, 1000.0));  // a repeated key counts as its first item
  TStringList ctx;
  ctx.AddObject("FBFX", &big);
  // 20000 × 0.5 = 10000, plus the repeated key 7 counted at its first item's 0.5, gives 20001 ×
  // 0.5 = 10000.5.
  EXPECT_EQ(w.Eval("FBFX.SUM.Amount", &ctx), Value(20001 * 0.5));
}

TEST(CgsViews, BillItemViewListsItsMembersInOrder) {
  TCGSFactory f;
  RegisterCGSClasses(f);
  FBFXRecord r;
  TFBFX v(&r);
  auto lines = f.GetAdapter(&v)->GetMembers();
  // The view's listing starts with Id, Code and iType, and the last of the 36 lines is BJFSumJXF.
  ASSERT_EQ(lines.size(), 36u);
  EXPECT_EQ(lines[0], "Id@Integer");
  EXPECT_EQ(lines[1], "Code@String");
  EXPECT_EQ(lines[2], "iType@Byte");
  EXPECT_EQ(lines[6], "Amount@Double");
  EXPECT_EQ(lines[35], "BJFSumJXF@Double");
}

}  // namespace
}  // namespace tl
