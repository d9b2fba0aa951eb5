#pragma once
// COM-style interfaces for objects that cross library boundaries: query by GUID, intrusive
// add/release reference counts, and IPtr, the smart pointer that holds one reference.
//
//   struct IFoo : tl::IInterface {
//     static constexpr tl::TGUID IID = tl::GuidLiteral("{...}");
//     using Parent = tl::IInterface;          // optional: lets QueryInterface answer parents too
//     virtual int32_t Bar() = 0;
//   };
//   class TFoo : public tl::TInterfaced<IFoo> { int32_t Bar() override { return 1; } };
//   tl::IPtr<IFoo> foo = tl::MakeInterfaced<IFoo, TFoo>();
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "tenderloom/base/guid.h"

namespace tl {

constexpr int32_t S_OK = 0;
constexpr int32_t S_FALSE = 1;
constexpr int32_t E_NOTIMPL = int32_t(0x80004001u);
constexpr int32_t E_NOINTERFACE = int32_t(0x80004002u);
constexpr int32_t E_POINTER = int32_t(0x80004003u);
constexpr int32_t E_FAIL = int32_t(0x80004005u);

class IInterface {
 public:
  static constexpr TGUID IID = GuidLiteral("{00000000-0000-0000-C000-000000000046}");
  // On success stores an added reference in *out and returns S_OK; else *out = nullptr and
  // E_NOINTERFACE.
  virtual int32_t QueryInterface(const TGUID& iid, void** out) = 0;
  virtual int32_t _AddRef() = 0;
  virtual int32_t _Release() = 0;

 protected:
  ~IInterface() = default;
};

namespace interface_detail {
template <class I, class = void>
struct HasParent : std::false_type {};
template <class I>
struct HasParent<I, std::void_t<typename I::Parent>> : std::true_type {};

// Finds iid in I or its declared Parent chain; on a match stores the pointer as that interface.
template <class I, class Self>
bool Match(Self* self, const TGUID& iid, void** out) {
  if (iid == I::IID) {
    *out = static_cast<I*>(self);
    return true;
  }
  if constexpr (HasParent<I>::value) {
    using P = typename I::Parent;
    if constexpr (!std::is_same_v<P, IInterface>) return Match<P>(static_cast<I*>(self), iid, out);
  }
  return false;
}
}  // namespace interface_detail

// A reference-counted object implementing IInterface only; it deletes itself when the count
// drops to zero. Derived classes override QueryInterface to answer more interfaces.
class TInterfacedObject : public IInterface {
 public:
  TInterfacedObject() = default;
  TInterfacedObject(const TInterfacedObject&) = delete;
  TInterfacedObject& operator=(const TInterfacedObject&) = delete;
  int32_t QueryInterface(const TGUID& iid, void** out) override;
  int32_t _AddRef() override { return ++refs_; }
  int32_t _Release() override {
    int32_t n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  int32_t RefCount() const { return refs_.load(); }

 protected:
  virtual ~TInterfacedObject() = default;

 private:
  std::atomic<int32_t> refs_{0};
};

// A reference-counted object implementing the interfaces Is... (each derived from IInterface,
// each with a static IID). QueryInterface answers IInterface, each Is and their declared
// Parent chains; derived classes may override it and fall back to this one.
template <class... Is>
class TInterfaced : public Is... {
  static_assert(sizeof...(Is) >= 1, "name at least one interface");
  using First = std::tuple_element_t<0, std::tuple<Is...>>;

 public:
  TInterfaced() = default;
  TInterfaced(const TInterfaced&) = delete;
  TInterfaced& operator=(const TInterfaced&) = delete;

  int32_t QueryInterface(const TGUID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IInterface::IID) {
      *out = static_cast<IInterface*>(static_cast<First*>(this));
    } else {
      (void)(interface_detail::Match<Is>(this, iid, out) || ...);
    }
    if (!*out) return E_NOINTERFACE;
    _AddRef();
    return S_OK;
  }
  int32_t _AddRef() override { return ++refs_; }
  int32_t _Release() override {
    int32_t n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  int32_t RefCount() const { return refs_.load(); }

 protected:
  virtual ~TInterfaced() = default;

 private:
  std::atomic<int32_t> refs_{0};
};

// Holds one reference to an interface; copies add a reference, destruction releases it.
template <class I>
class IPtr {
 public:
  IPtr() = default;
  IPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  // Takes a new reference to p (calls _AddRef).
  explicit IPtr(I* p) : p_(p) {
    if (p_) p_->_AddRef();
  }
  // Takes over a reference the caller already holds (no _AddRef), e.g. from QueryInterface.
  static IPtr Adopt(I* p) {
    IPtr r;
    r.p_ = p;
    return r;
  }
  IPtr(const IPtr& o) : p_(o.p_) {
    if (p_) p_->_AddRef();
  }
  IPtr(IPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class J, class = std::enable_if_t<std::is_convertible_v<J*, I*>>>
  IPtr(const IPtr<J>& o) : IPtr(static_cast<I*>(o.get())) {}  // NOLINT
  IPtr& operator=(const IPtr& o) {
    if (this != &o) reset(o.p_);
    return *this;
  }
  IPtr& operator=(IPtr&& o) noexcept {
    if (this != &o) {
      I* old = std::exchange(p_, std::exchange(o.p_, nullptr));
      if (old) old->_Release();
    }
    return *this;
  }
  IPtr& operator=(std::nullptr_t) {
    reset();
    return *this;
  }
  ~IPtr() { reset(); }

  I* get() const { return p_; }
  I* operator->() const { return p_; }
  I& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Releases the held reference and holds a new reference to p (may be null).
  void reset(I* p = nullptr) {
    if (p) p->_AddRef();
    I* old = std::exchange(p_, p);
    if (old) old->_Release();
  }
  // Gives up the held reference without releasing it.
  I* detach() { return std::exchange(p_, nullptr); }
  // For out-parameters: releases what is held and returns the slot.
  I** put() {
    reset();
    return &p_;
  }
  // QueryInterface for J; an empty pointer when the object does not implement it.
  template <class J>
  IPtr<J> Query() const {
    if (!p_) return IPtr<J>();
    void* out = nullptr;
    if (p_->QueryInterface(J::IID, &out) != S_OK || !out) return IPtr<J>();
    return IPtr<J>::Adopt(static_cast<J*>(out));
  }

  friend bool operator==(const IPtr& a, const IPtr& b) { return a.p_ == b.p_; }
  friend bool operator!=(const IPtr& a, const IPtr& b) { return a.p_ != b.p_; }
  friend bool operator==(const IPtr& a, std::nullptr_t) { return a.p_ == nullptr; }
  friend bool operator!=(const IPtr& a, std::nullptr_t) { return a.p_ != nullptr; }

 private:
  I* p_ = nullptr;
};

// Creates T (a TInterfaced/TInterfacedObject descendant) and returns its first reference as I.
template <class I, class T, class... Args>
IPtr<I> MakeInterfaced(Args&&... args) {
  T* obj = new T(std::forward<Args>(args)...);
  return IPtr<I>(static_cast<I*>(obj));
}

}  // namespace tl
