/*
 * Checks the reference-counted interface scheme. Interfaces derive from tl::IInterface, carry a
 * static IID and name their base in Parent. TInterfaced answers QueryInterface for the interfaces
 * it lists, and IPtr holds one reference, queries by IID and frees the object when its last
 * reference goes. TSquare counts its live instances through the caller's int, so the tests can see
 * exactly when it is destroyed.
 */
#include "tenderloom/base/interface.h"

#include <gtest/gtest.h>

namespace it {

struct IShape : tl::IInterface {
  static constexpr tl::TGUID IID = tl::GuidLiteral("{11111111-2222-3333-4444-555555555555}");
  virtual int Sides() = 0;
};
struct ISquare : IShape {
  static constexpr tl::TGUID IID = tl::GuidLiteral("{11111111-2222-3333-4444-666666666666}");
  using Parent = IShape;
  virtual int Edge() = 0;
};
struct IBigSquare : ISquare {
  static constexpr tl::TGUID IID = tl::GuidLiteral("{11111111-2222-3333-4444-777777777777}");
  using Parent = ISquare;
};
struct INamed : tl::IInterface {
  static constexpr tl::TGUID IID = tl::GuidLiteral("{AAAAAAAA-2222-3333-4444-555555555555}");
  virtual const char* Name() = 0;
};
struct IUnrelated : tl::IInterface {
  static constexpr tl::TGUID IID = tl::GuidLiteral("{BBBBBBBB-2222-3333-4444-555555555555}");
};

// Only IBigSquare and INamed are listed here; every other interface must be found through the
// Parent chain.
class TSquare : public tl::TInterfaced<IBigSquare, INamed> {
 public:
  explicit TSquare(int* alive) : alive_(alive) { ++*alive_; }
  ~TSquare() override { --*alive_; }
  int Sides() override { return 4; }
  int Edge() override { return 2; }
  const char* Name() override { return "square"; }

 private:
  int* alive_;
};

}  // namespace it

namespace tl {
namespace {

using namespace it;

// ISquare and IShape are reached only through IBigSquare's Parent chain.
TEST(Interface, QueryFindsEveryInterfaceAndParents) {
  int alive = 0;
  {
    IPtr<ISquare> sq = MakeInterfaced<ISquare, TSquare>(&alive);
    EXPECT_EQ(alive, 1);
    IPtr<IShape> shape = sq.Query<IShape>();
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->Sides(), 4);
    IPtr<INamed> named = shape.Query<INamed>();
    ASSERT_TRUE(named);
    EXPECT_STREQ(named->Name(), "square");
    EXPECT_TRUE(named.Query<IInterface>());
    // A query can cross from INamed to ISquare because both answer for the same object.
    EXPECT_EQ(named.Query<ISquare>()->Edge(), 2);
    EXPECT_FALSE(sq.Query<IUnrelated>());
    EXPECT_TRUE(named.Query<IBigSquare>());
    // `out` starts non-null so the test can show that a failed query clears it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(sq->QueryInterface(IUnrelated::IID, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(alive, 0);  // the last reference freed the object
}

TEST(Interface, PointerCountsReferences) {
  int alive = 0;
  auto* raw = new TSquare(&alive);
  {
    IPtr<ISquare> a(raw);
    // Wrapping the raw pointer takes the first reference.
    EXPECT_EQ(raw->RefCount(), 1);
    {
      IPtr<ISquare> b = a;
      EXPECT_EQ(raw->RefCount(), 2);
      IPtr<ISquare> c = std::move(b);
      // A move hands the reference over without adding one and leaves `b` empty.
      EXPECT_EQ(raw->RefCount(), 2);
      EXPECT_FALSE(b);
      IPtr<IShape> up = c;  // implicit upcast adds a reference
      EXPECT_EQ(raw->RefCount(), 3);
    }
    EXPECT_EQ(raw->RefCount(), 1);
    // detach gives up ownership without releasing, and Adopt takes it without adding a reference,
    // so the count stays at 1 across both steps.
    ISquare* held = a.detach();
    EXPECT_EQ(raw->RefCount(), 1);
    IPtr<ISquare> back = IPtr<ISquare>::Adopt(held);
    EXPECT_EQ(raw->RefCount(), 1);
    // Dropping the last reference destroys the object, which brings `alive` back to 0.
    back.reset();
    EXPECT_EQ(alive, 0);
  }
}

TEST(Interface, PlainInterfacedObjectAnswersIInterfaceOnly) {
  struct TPlain : TInterfacedObject {};
  IPtr<IInterface> p(new TPlain);
  EXPECT_TRUE(p.Query<IInterface>());
  EXPECT_FALSE(p.Query<IShape>());
  // A null out pointer gives E_POINTER even for an IID the object supports.
  EXPECT_EQ(p->QueryInterface(IInterface::IID, nullptr), E_POINTER);
}

}  // namespace
}  // namespace tl
