#pragma once
// The adapter serializer: walks a tree of reflected objects through their adapters and turns it
// into element events (start an element with a class name, an element name and named values;
// end it), and rebuilds a tree from such events. The text format is the business of a derived
// class (TXMLSerializer).
//
// Writing one object: its value properties become the element's attributes in the adapter's
// property order, then each non-nil class property is written as a child element named after
// the property, then each container item as a child element named "Item".
//
// Reading: an element whose class (matched ignoring ASCII case) is the root class or one of the
// known classes makes a new object (through its registered create function); its attributes set
// every value property (absent ones receive null); at the element's end the object is attached
// to its parent under the property the element names ("Item" adds a container item). Objects
// attached to nothing are freed.
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tenderloom/Adapter/adapter_factory.h"
#include "tenderloom/base/interface.h"
#include "tenderloom/base/reflection.h"
#include "tenderloom/base/value.h"

namespace tl {

// The optional two-way name table between internal names and names written in a file.
struct IShiftCode : IInterface {
  static constexpr TGUID IID = GuidLiteral("{AF232850-38AC-41EE-90D6-A8805741EE10}");
  virtual void Encode(std::string_view name, std::string& written) = 0;
  virtual void Decode(std::string_view written, std::string& name) = 0;
};

using CreateFunction = std::function<std::unique_ptr<TObject>()>;

// Adapters and create functions of every serializable class. One instance lives in the
// application's context; modules fill it at start-up (RegisterStdXmlClasses and the like).
// Construction registers TCollectionAdapter for TCollection and TListAdapter for TList.
class SerializerRegistry {
 public:
  SerializerRegistry();
  SerializerRegistry(const SerializerRegistry&) = delete;
  SerializerRegistry& operator=(const SerializerRegistry&) = delete;

  TAdapterFactory Adapters;

  // A second function for the same class is an assertion failure "<class name>注册有误.".
  void RegisterCreateFunction(const ClassInfo& cls, CreateFunction fn);
  // The registered function's object; without one, the class's plain instance (for the classes
  // of this system: all numbers 0, texts empty, no owned sub-objects).
  std::unique_ptr<TObject> CreateObject(const ClassInfo& cls) const;

 private:
  std::map<const ClassInfo*, CreateFunction> creators_;
};

struct TAttribute {
  std::string Name;
  Value Val;
};

class TSerializer {
 public:
  // `registry` must outlive the serializer. `knownClasses` are searched in the order given.
  TSerializer(const SerializerRegistry& registry, const ClassInfo& rootClass,
              std::vector<const ClassInfo*> knownClasses, IPtr<IShiftCode> shiftCode = {});
  virtual ~TSerializer();
  TSerializer(const TSerializer&) = delete;
  TSerializer& operator=(const TSerializer&) = delete;

  // Writes the tree below `root`; a nil root writes the document start only.
  void Serialize(std::ostream& stream, const TObject* root);
  // The root object read from the stream (nil when the root element named no usable class);
  // the caller owns it.
  std::unique_ptr<TObject> Deserialize(std::istream& stream);

  // Called before each object's values are read for its element (a caller that fills the tree
  // while it is written waits here for the object to be ready); may raise, which ends the write.
  std::function<void(const TObject&)> OnObjectWriting;
  // Called after each object's element is written whole (its children too), for progress.
  std::function<void(const TObject&)> OnObjectWritten;
  // Called while reading, each time an element has been read whole into the class-typed
  // property `property` (its published name) of `owner`: what the file held, as opposed to
  // what the owner's constructor made.
  std::function<void(const TObject& owner, const std::string& property)> OnPropertyRead;

 protected:
  virtual void BeginWrite(std::ostream& stream) = 0;
  // Fails with "ClassStack未空" / "ItemStack未空" when an element is still open.
  virtual void EndWrite();
  virtual void PushElement(const ClassInfo& cls, std::string_view name);
  virtual void WriteStartElement(const std::string& className, const std::string& elementName,
                                 const std::vector<TAttribute>& attributes) = 0;
  // Pops both name stacks ("ItemStack不能为空" / "ClassStack不能为空" when empty).
  virtual void WriteEndElement(const std::string& name);
  virtual void BeginRead(std::istream& stream) = 0;
  // Hands over the root and clears it.
  virtual std::unique_ptr<TObject> ReadRoot();
  virtual void EndRead() = 0;

  void WriteObject(const TObject* obj, std::string_view name);
  std::string Encode(std::string_view name) const;
  std::string Decode(std::string_view name) const;

  // The three read steps, called by the format layer in document order.
  void StartObject(std::string_view className, std::string_view elementName);
  void SetAttributes(const std::vector<TAttribute>& attributes);
  void CloseObject(std::string_view elementName);
  // Frees whatever a failed read left behind.
  void DiscardRead();

  const std::string& TopClassName() const { return classStack_.back(); }
  const std::string& TopItemName() const { return itemStack_.back(); }

  const SerializerRegistry& registry_;
  IPtr<IShiftCode> shiftCode_;

 private:
  const ClassInfo* MatchClass(std::string_view className) const;

  // What writing needs of a class, looked up once per class and write: its adapter and its
  // properties in the adapter's order.
  struct WriteProperty {
    IPtr<IProperty> prop;
    uint8_t kind;
    std::string name;
  };
  struct WritePlan {
    IPtr<IAdapter> adapter;
    std::vector<WriteProperty> props;
    size_t values = 0;  // how many of them are value properties
  };
  const WritePlan& PlanFor(const ClassInfo& cls);

  std::unordered_map<const ClassInfo*, std::unique_ptr<WritePlan>> plans_;
  std::vector<std::vector<TAttribute>> attributePool_;  // one per element depth, reused
  size_t writeDepth_ = 0;

  std::vector<std::unique_ptr<TObject>> objectStack_;
  std::vector<std::string> itemStack_;
  std::vector<std::string> classStack_;
  std::unique_ptr<TObject> root_;
  const ClassInfo* rootClass_;
  std::vector<const ClassInfo*> knownClasses_;
};

// Names equal when they have the same length and every byte pair is equal with bit 0x20
// cleared (how element class names are matched).
bool SameClassName(std::string_view a, std::string_view b);

}  // namespace tl
