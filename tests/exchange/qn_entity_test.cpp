/*
 * Tests the entity tree through TNode, a complex entity with one published property of each kind:
 * string, integer, float, bool, enum and object reference. They cover name lookup of values, the
 * child list operations and ownership, and the order of destruction. They also cover reparenting,
 * the MoveTo placement modes and access through the COM-style interfaces. The helpers Add and
 * Captions build trees through AddNew and read them back as one concatenated caption string, so a
 * whole list order can be checked in one comparison. Each test builds its own tree on the stack,
 * and children are freed together with the parent that holds them.
 */
#include "tenderloom/exchange/qn_entity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tenderloom/exchange/entity_dzpb_var.h"

namespace tl {
namespace {

// A complex entity that records its destruction and carries a few published properties.
class TNode : public TQnComplexEntity {
  TL_DECLARE_CLASS(TNode)

 public:
  // Setting the item class to TNode makes AddNew on this node create further TNode items, which is
  // what lets Add cast AddNew's result to TNode*.
  explicit TNode(TQnEntity* owner = nullptr) : TQnComplexEntity(owner) {
    SetItemClass(StaticClassInfo());
  }
  // Pushes the caption into log only when a log is attached, so tests can see when and in what
  // order nodes die.
  ~TNode() override {
    if (log) log->push_back(Caption);
  }
  std::string Caption;
  // The trailing underscore is needed because the class already has a Count() method; the field is
  // still published as "Count" below.
  int32_t Count_ = 0;
  double Price = 0;
  bool Flag = false;
  int32_t Kind = 0;
  TNode* Link = nullptr;
  // Not owned; when it is null, destruction is not recorded.
  std::vector<std::string>* log = nullptr;
};

// The strings given here are the names that GetValue and GetXML use, not the C++ field names:
// "Count" reaches Count_. Enum values map by index, so Kind 0 is "kA" and Kind 1 is "kB".
TL_DEFINE_CLASS(TNode, TQnComplexEntity) {
  b.String("Caption", &TNode::Caption);
  b.Integer("Count", &TNode::Count_);
  b.Float("Price", &TNode::Price);
  b.Bool("Flag", &TNode::Flag);
  b.Enum("Kind", &TNode::Kind, {"kA", "kB"});
  b.ObjectRef("Link", &TNode::Link, TQnComplexEntity::StaticClassInfo());
}

// The parent's item class decides what AddNew creates, so the static_cast holds only for parents
// whose item class is TNode.
TNode* Add(TQnComplexEntity& parent, const std::string& caption) {
  auto* n = static_cast<TNode*>(parent.AddNew());
  n->Caption = caption;
  return n;
}

// Assumes every item is a TNode; for children a, b and c in that order it returns "abc".
std::string Captions(const TQnComplexEntity& e) {
  std::string s;
  for (int i = 0; i < e.Count(); ++i) s += static_cast<TNode*>(e.Items(i))->Caption;
  return s;
}

// GetTypeName is the class name with its first character dropped, so TNode gives "Node" and TIndex
// gives "Index".
TEST(QnEntity, GetTypeNameDropsFirstCharacter) {
  TNode n;
  EXPECT_EQ(n.GetTypeName(), "Node");
  TIndex i;
  EXPECT_EQ(i.GetTypeName(), "Index");
}

// Blank names give a null value, while an unknown name gives an empty string. Lookup ignores
// letter case, integers stay integers, and bools and enums come back as text ("True", "kB").
TEST(QnEntity, GetValue) {
  TNode n;
  n.Caption = "墙体";
  n.Count_ = 7;
  n.Price = 2.5;
  n.Flag = true;
  n.Kind = 1;
  EXPECT_TRUE(n.GetValue("").IsNull());
  EXPECT_TRUE(n.GetValue("   ").IsNull());
  EXPECT_EQ(n.GetValue("Nothing"), Value(std::string()));
  EXPECT_EQ(n.GetValue("caption"), Value(std::string("墙体")));  // other letter case
  EXPECT_EQ(n.GetValue("COUNT").AsInt64(), 7);
  EXPECT_TRUE(n.GetValue("Count").IsInteger());
  EXPECT_EQ(n.GetValue("Price"), Value(2.5));
  EXPECT_EQ(n.GetValue("Flag"), Value(std::string("True")));
  EXPECT_EQ(n.GetValue("Kind"), Value(std::string("kB")));
  EXPECT_TRUE(n.GetValue("Link").IsNull());  // object-typed: no value
  // Through the interface, as another module sees it.
  Value v;
  // The casts go through TQnEntity first to reach the IQnEntity base; that overload fills an out
  // parameter instead of returning a value.
  static_cast<IQnEntity&>(static_cast<TQnEntity&>(n)).GetValue("flag", v);
  EXPECT_EQ(v, Value(std::string("True")));
}

// GetIndex answers -1 for an entity that has no parent.
TEST(QnComplexEntity, EmptyListAnswers) {
  TNode n;
  EXPECT_EQ(n.FirstItem(), nullptr);
  EXPECT_EQ(n.LastItem(), nullptr);
  EXPECT_EQ(n.Count(), 0);
  EXPECT_THROW(n.Items(0), EQnListError);
  EXPECT_EQ(n.GetIndex(), -1);
}

// CountOf counts the items from the start index on that are of the given class or derive from it.
// The list is [a, TIndex, b]: from 0, all 3 are entities and 2 are TNode; from 1, only b is a
// TNode; a start equal to Count gives 0 rather than throwing.
TEST(QnComplexEntity, CountOf) {
  TNode root;
  Add(root, "a");
  root.AddEntity(std::make_unique<TIndex>());
  Add(root, "b");
  EXPECT_EQ(root.CountOf(TQnEntity::StaticClassInfo(), 0), 3);
  EXPECT_EQ(root.CountOf(TNode::StaticClassInfo(), 0), 2);
  EXPECT_EQ(root.CountOf(TNode::StaticClassInfo(), 1), 1);
  EXPECT_EQ(root.CountOf(TQnEntity::StaticClassInfo(), 3), 0);
}

// AddNew gives the new child its parent's owner rather than the parent itself, so every level
// reports &owner, while Parent still names the direct parent.
TEST(QnComplexEntity, AddNewOnAChildUsesTheChildsOwner) {
  TNode owner;
  TNode tree(&owner);
  TNode* child = Add(tree, "c");
  EXPECT_EQ(child->Owner(), &owner);
  TNode* grandchild = Add(*child, "g");
  EXPECT_EQ(grandchild->Owner(), &owner);
  EXPECT_EQ(grandchild->Parent(), child);
}

// Remove hands back the subtree with its parent cleared, and AddEntity returns the index where it
// lands. The empty log shows that no node was destroyed along the way.
TEST(QnComplexEntity, RemoveThenAddEntityMovesSubtreeIntact) {
  std::vector<std::string> log;
  TNode a, b;
  TNode* sub = Add(a, "sub");
  Add(*sub, "leaf")->log = &log;
  std::unique_ptr<TQnEntity> taken = a.Remove(sub);
  ASSERT_EQ(taken.get(), sub);
  EXPECT_EQ(sub->Parent(), nullptr);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(b.AddEntity(std::move(taken)), 0);
  EXPECT_EQ(sub->Parent(), &b);
  EXPECT_EQ(sub->Count(), 1);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(a.Remove(sub), nullptr);  // not a's child any more
}

// The root is logged first because its own destructor body runs before its children are released;
// its children then go last first, and each child takes its own subtree with it ("1" before "1a").
TEST(QnComplexEntity, DestroyingDestroysSubtreeLastChildFirst) {
  std::vector<std::string> log;
  {
    TNode root;
    root.Caption = "root";
    root.log = &log;
    for (const char* c : {"1", "2", "3"}) Add(root, c)->log = &log;
    Add(*static_cast<TNode*>(root.Items(0)), "1a")->log = &log;
  }
  // Each entity's own destructor body runs first, then its children go, last first.
  EXPECT_EQ(log, (std::vector<std::string>{"root", "3", "2", "1", "1a"}));
}

// Delete(3) fails on three items, and Insert(5) fails on four. InsertEntity on an existing child
// moves it ("xba" becomes "bxa"); on another parent's child it takes the child away from that
// parent.
TEST(QnComplexEntity, DeleteExchangeInsertIndexOf) {
  TNode root;
  for (const char* c : {"a", "b", "c"}) Add(root, c);
  root.Exchange(0, 2);
  EXPECT_EQ(Captions(root), "cba");
  static_cast<TNode*>(root.Insert(1))->Caption = "x";
  EXPECT_EQ(Captions(root), "cxba");
  root.Delete(0);
  EXPECT_EQ(Captions(root), "xba");
  EXPECT_THROW(root.Delete(3), EQnListError);
  EXPECT_THROW(root.Insert(5), EQnListError);
  EXPECT_THROW(root.Exchange(0, -1), EQnListError);
  TQnEntity* b = root.Items(1);
  EXPECT_EQ(root.IndexOf(b), 1);
  EXPECT_EQ(b->GetIndex(), 1);
  root.InsertEntity(0, b);
  EXPECT_EQ(Captions(root), "bxa");
  TNode other;
  TNode* y = Add(other, "y");
  root.InsertEntity(1, y);
  EXPECT_EQ(Captions(root), "byxa");
  EXPECT_EQ(other.Count(), 0);
  // Deleting a raw child pointer is allowed: its destructor removes it from the parent's list.
  delete root.Items(0);  // destroying a child detaches it
  EXPECT_EQ(Captions(root), "yxa");
}

// A parent that is the entity itself or one of its descendants throws and leaves the old parent in
// place; a legal SetParent appends the entity at the end of the new list.
TEST(QnComplexEntity, SetParentRefusesCycles) {
  TNode root;
  TNode* a = Add(root, "a");
  TNode* b = Add(*a, "b");
  EXPECT_THROW(a->SetParent(b), EQnEntityError);
  EXPECT_THROW(a->SetParent(a), EQnEntityError);
  EXPECT_EQ(a->Parent(), &root);
  b->SetParent(&root);
  EXPECT_EQ(Captions(root), "ab");
}

// From the table: mode 0 puts who last among the target's siblings and mode 1 puts it first. Mode
// 2 makes it the target's last child, mode 3 its first child, and mode 4 puts it directly after
// the target. Modes 5 and -1 return false with nothing moved.
TEST(QnComplexEntity, MoveToModes) {
  // Each case starts from root[a b c d], d having a child e; it moves `who` relative to `target`.
  struct Case {
    const char* who;
    const char* target;
    int mode;
    bool result;
    const char* rootAfter;
    const char* dAfter;
  } cases[] = {
      {"a", "c", 0, true, "bcda", "e"},
      {"e", "c", 0, true, "abcde", ""},
      {"d", "b", 1, true, "dabc", "e"},
      {"e", "b", 1, true, "eabcd", ""},
      {"a", "d", 2, true, "bcd", "ea"},
      {"a", "d", 3, true, "bcd", "ae"},
      {"e", "a", 4, true, "aebcd", ""},
      {"a", "c", 4, true, "bcad", "e"},  // stood before the target: lands directly after it
      {"a", "d", 4, true, "bcda", "e"},  // after the last one
      {"d", "a", 4, true, "adbc", "e"},
      {"b", "b", 4, true, "abcd", "e"},
      {"a", "b", 5, false, "abcd", "e"},
      {"a", "b", -1, false, "abcd", "e"},
      {"d", "e", 4, false, "abcd", "e"},  // under its own subtree
      {"d", "d", 2, false, "abcd", "e"},
  };
  for (const auto& c : cases) {
    TNode root;
    root.Caption = "root";
    for (const char* n : {"a", "b", "c", "d"}) Add(root, n);
    TNode* d = static_cast<TNode*>(root.Items(3));
    Add(*d, "e");
    // Only e lives under d; every other name is searched among root's direct children.
    auto find = [&](const std::string& name) -> TNode* {
      if (name == "e") return static_cast<TNode*>(d->Items(0));
      for (int i = 0; i < root.Count(); ++i)
        if (static_cast<TNode*>(root.Items(i))->Caption == name)
          return static_cast<TNode*>(root.Items(i));
      return nullptr;
    };
    TNode* who = find(c.who);
    TNode* target = find(c.target);
    EXPECT_EQ(who->MoveTo(target, c.mode), c.result) << c.who << " " << c.mode << " " << c.target;
    EXPECT_EQ(Captions(root), c.rootAfter) << c.who << " " << c.mode << " " << c.target;
    EXPECT_EQ(Captions(*d), c.dAfter) << c.who << " " << c.mode << " " << c.target;
  }
}

// Modes 0 and 4 place who beside the target, so a target without a parent refuses them; mode 2
// makes x a child of lone and takes it away from other.
TEST(QnComplexEntity, MoveToNeedsAParent) {
  TNode lone, other;
  TNode* x = Add(other, "x");
  EXPECT_FALSE(x->MoveTo(&lone, 0));
  EXPECT_FALSE(x->MoveTo(&lone, 4));
  EXPECT_TRUE(x->MoveTo(&lone, 2));
  EXPECT_EQ(x->Parent(), &lone);
}

// Query gives the complex interface only to complex entities. GetItem throws past the end just
// like Items.
TEST(QnComplexEntity, InterfacesAnswerQueriesWithoutCounting) {
  TNode root;
  Add(root, "a")->Count_ = 3;
  IPtr<IQnEntity> asEntity(static_cast<IQnEntity*>(static_cast<TQnEntity*>(&root)));
  IPtr<IQnComplexEntity> complex = asEntity.Query<IQnComplexEntity>();
  ASSERT_TRUE(complex);
  EXPECT_EQ(complex->GetCount(), 1);
  IPtr<IQnEntity> item;
  complex->GetItem(0, item);
  ASSERT_TRUE(item);
  Value v;
  item->GetValue("Count", v);
  EXPECT_EQ(v.AsInt64(), 3);
  std::string xml;
  item->GetXML(xml);
  // Each attribute is preceded by a space, and the null Link reference writes nothing.
  EXPECT_EQ(xml, " Caption=\"a\" Count=\"3\" Price=\"0\" Flag=\"False\" Kind=\"kA\"");
  EXPECT_THROW(complex->GetItem(1, item), EQnListError);
  // _AddRef and _Release both answer 1, so the IPtr wrappers do not count references; the
  // stack-held root remains what keeps the entity alive.
  EXPECT_EQ(item->_AddRef(), 1);
  EXPECT_EQ(item->_Release(), 1);

  // TIndex is a plain entity: it answers IInterface but not IQnComplexEntity.
  TIndex plain;
  IPtr<IQnEntity> p(static_cast<IQnEntity*>(&plain));
  EXPECT_FALSE(p.Query<IQnComplexEntity>());
  EXPECT_TRUE(p.Query<IInterface>());
}

// CreateWithItemClass makes the new entity a child of the given parent, owned by that parent, with
// the given item class; a parent that is not complex throws EQnEntityError.
TEST(QnComplexEntity, CreateWithItemClass) {
  TNode root;
  auto* made = TQnComplexEntity::CreateWithItemClass<TNode>(&root, TIndex::StaticClassInfo());
  EXPECT_EQ(made->Parent(), &root);
  EXPECT_EQ(made->Owner(), &root);
  EXPECT_EQ(&made->ItemClass(), &TIndex::StaticClassInfo());
  EXPECT_NE(dynamic_cast<TIndex*>(made->AddNew()), nullptr);
  TIndex notComplex;
  EXPECT_THROW(TQnComplexEntity::CreateWithItemClass<TNode>(&notComplex, TIndex::StaticClassInfo()),
               EQnEntityError);
}

// The virtual constructor accepts only class infos derived from the entity base and throws
// EQnEntityError for a plain TObject.
TEST(QnComplexEntity, VirtualConstructorRefusesNonEntityClasses) {
  EXPECT_THROW(TQnEntity::Create(TObject::StaticClassInfo(), nullptr), EQnEntityError);
  auto made = TQnEntity::Create(TIndex::StaticClassInfo(), nullptr);
  EXPECT_NE(dynamic_cast<TIndex*>(made.get()), nullptr);
}

}  // namespace
}  // namespace tl
