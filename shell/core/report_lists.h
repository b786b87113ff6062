#pragma once
// The object lists of the template report: a list that may own its objects, named
// objects, and a list that finds them by name.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// The common base of the objects the report lists hold.
class ECl_TObject {
 public:
  virtual ~ECl_TObject() = default;
  ECl_TObject() = default;
  ECl_TObject(const ECl_TObject&) = delete;
  ECl_TObject& operator=(const ECl_TObject&) = delete;
};

// A list of objects. An owning list (the default) takes over what is added and frees it
// when it is deleted from the list or the list goes; a list that does not own its objects
// only refers to objects kept alive elsewhere.
class ECl_TObjList {
 public:
  explicit ECl_TObjList(bool ownsObjects = true) : ownsObjects_(ownsObjects) {}
  virtual ~ECl_TObjList();
  ECl_TObjList(const ECl_TObjList&) = delete;
  ECl_TObjList& operator=(const ECl_TObjList&) = delete;

  bool OwnsObjects() const { return ownsObjects_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // The object at `index`; nullptr for an index out of range.
  ECl_TObject* Item(int index) const;

  // Appends an object to an owning list; raises std::logic_error for a list that does not
  // own its objects (it could not free it).
  ECl_TObject* Add(std::unique_ptr<ECl_TObject> item);
  // Appends a reference to a list that does not own its objects; raises std::logic_error
  // for an owning list (it would free an object it does not own).
  ECl_TObject* AddReference(ECl_TObject& item);
  // Removes the object at `index` (freed when the list owns it); nothing out of range.
  void Delete(int index);
  // Removes every object.
  void Clear();

 private:
  bool ownsObjects_;
  std::vector<ECl_TObject*> items_;
};

// An object with a name.
class ECl_TNamedObject : public ECl_TObject {
 public:
  explicit ECl_TNamedObject(std::string name = {}) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

// True when two names are equal without regard to case (Unicode-aware).
bool SameObjectName(std::string_view a, std::string_view b);

// A list that finds its entries by name, without regard to case; entries that are not
// named objects are skipped.
class ECl_TNamedObjList : public ECl_TObjList {
 public:
  using ECl_TObjList::ECl_TObjList;
  // The first entry of that name; nullptr when there is none.
  ECl_TNamedObject* Find(std::string_view name) const;
  // Its index; -1 when there is none.
  int IndexOf(std::string_view name) const;
};

}  // namespace qb
