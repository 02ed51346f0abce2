// Owned lists of objects on the heap. A concrete list says how an element is made (onNew) and disposed of
// (onDelete); every removal hands the element to onDelete. The container destructors release only their cells, so a
// concrete list calls RemoveAll() in its own destructor.
#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "net/base/api/exception.h"

namespace net::lists {
inline constexpr Module kObjectList{"OVStd", "TOVObjectList"};
inline constexpr Module kKeyCollection{"OVStd", "TOVStringKeyCollection"};
}  // namespace net::lists

template <class T, class Cells, class Position>
class TOVObjectListIteratorBase {
 public:
  TOVObjectListIteratorBase() = default;
  explicit TOVObjectListIteratorBase(Cells* cells) : cells_(cells) {
    if (cells_) position_ = cells_->begin();
  }
  virtual ~TOVObjectListIteratorBase() = default;

  virtual bool IsDone() const { return !cells_ || position_ == cells_->end(); }
  virtual void Next() {
    if (!IsDone()) ++position_;
  }
  virtual T* CurrentObject() const { return Current(); }
  virtual T* Current() const { return IsDone() ? nullptr : *position_; }
  operator Position() const { return position_; }
  virtual void SetIterator(const Position& position) { position_ = position; }

 private:
  Cells* cells_ = nullptr;
  Position position_{};
};

template <class T>
class TOVObjectListIterator : public TOVObjectListIteratorBase<T, std::list<T*>, typename std::list<T*>::iterator> {
 public:
  using TOVObjectListIteratorBase<T, std::list<T*>, typename std::list<T*>::iterator>::TOVObjectListIteratorBase;
};

template <class T>
class TOVObjectListConstIterator
    : public TOVObjectListIteratorBase<T, const std::list<T*>, typename std::list<T*>::const_iterator> {
 public:
  using TOVObjectListIteratorBase<T, const std::list<T*>,
                                  typename std::list<T*>::const_iterator>::TOVObjectListIteratorBase;
};

template <class T, class Iter = TOVObjectListIterator<T>, class ConstIter = TOVObjectListConstIterator<T>>
class TOVObjectListBase {
 public:
  using Cells = std::list<T*>;

  TOVObjectListBase() = default;
  TOVObjectListBase(const TOVObjectListBase&) = delete;
  virtual ~TOVObjectListBase() = default;

  // Below 0 counts as 0; at or past the end appends.
  virtual T* Insert(std::int32_t index, T* element) {
    if (index < 0) index = 0;
    if (index >= GetCount()) return Add(element);
    cells_.insert(std::next(cells_.begin(), index), element);
    return element;
  }
  virtual T* Add(T* element) {
    cells_.push_back(element);
    return element;
  }
  virtual std::int32_t GetCount() const { return static_cast<std::int32_t>(cells_.size()); }
  virtual T* GetAt(std::int32_t index) { return *getAt(index); }
  virtual std::int32_t GetIndex(T* element) const {
    if (!element) return -1;
    std::int32_t index = 0;
    for (T* cell : cells_) {
      if (cell == element) return index;
      ++index;
    }
    return -1;
  }
  virtual T* operator[](std::int32_t index) { return GetAt(index); }
  virtual void RemoveAt(std::int32_t index) {
    T* const element = GetAt(index);
    cells_.remove(element);
    onDelete(element);
  }
  virtual void RemoveAll() {
    Cells gone = std::exchange(cells_, {});
    for (T* element : gone) onDelete(element);
  }
  virtual Iter Iterator() { return Iter(&cells_); }
  virtual ConstIter ConstIterator() const { return ConstIter(&cells_); }
  TOVObjectListBase& operator=(const TOVObjectListBase& source) {
    Set(source);
    return *this;
  }
  // The copies are made before the old elements go, so a list may be set from itself.
  virtual void Set(const TOVObjectListBase& source) {
    if (&source == this) return;
    std::vector<T*> copies = Copies(source);
    RemoveAll();
    cells_.assign(copies.begin(), copies.end());
  }
  virtual void Append(const TOVObjectListBase& source) {
    for (T* copy : Copies(source)) Add(copy);
  }
  virtual void Change(std::int32_t first, std::int32_t second) { std::swap(*getAt(first), *getAt(second)); }
  virtual void Erase(Iter& iterator) {
    if (iterator.IsDone()) return;
    T* const element = iterator.Current();
    const typename Cells::iterator position = iterator;
    onDelete(element);
    iterator.SetIterator(cells_.erase(position));
  }

 protected:
  virtual void onDelete(T* element) = 0;
  virtual T* onAppend(T* source) { return source; }  // Shares the element.
  virtual typename Cells::iterator getAt(std::int32_t index) {
    if (index < 0 || index >= GetCount()) net::Throw<EOVInvalidParamException>(net::lists::kObjectList);
    return std::next(cells_.begin(), index);
  }

 private:
  std::vector<T*> Copies(const TOVObjectListBase& source) {
    const std::vector<T*> originals(source.cells_.begin(), source.cells_.end());
    std::vector<T*> copies;
    for (T* original : originals) copies.push_back(onAppend(original));
    return copies;
  }

  Cells cells_;
};

template <class T, class Iter = TOVObjectListIterator<T>, class ConstIter = TOVObjectListConstIterator<T>>
class TOVObjectList : public TOVObjectListBase<T, Iter, ConstIter> {
 public:
  using TOVObjectListBase<T, Iter, ConstIter>::Insert;
  using TOVObjectListBase<T, Iter, ConstIter>::Add;

  virtual T* Insert(std::int32_t index) { return Insert(index, Made(onNew())); }
  virtual T* Add() { return Add(Made(onNew())); }

 protected:
  virtual T* onNew() = 0;
  // A fresh element, assigned from the source.
  T* onAppend(T* source) override {
    if (!source) net::Throw<EOVNullObjectException>(net::lists::kObjectList);
    T* const copy = Made(onNew());
    *copy = *source;
    return copy;
  }

  static T* Made(T* element) {
    if (!element) net::Throw<EOVMemoryAllocException>(net::lists::kObjectList);
    return element;
  }
};

// Orders keys byte for byte, which is how COVString orders its own, so that a key can be looked up by its bytes
// without first being made into a string of its own.
struct TOVKeyBytesOrder {
  using is_transparent = void;
  template <class Key>
  static std::string_view Bytes(const Key& key) {
    return key.View();
  }
  static std::string_view Bytes(const char* key) { return key ? std::string_view(key) : std::string_view(); }
  static std::string_view Bytes(std::string_view key) { return key; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return Bytes(a) < Bytes(b);
  }
};

// Elements in the order they were added, found by a key that is compared byte for byte.
template <class T, class Iter = TOVObjectListIterator<T>, class ConstIter = TOVObjectListConstIterator<T>,
          class Key = COVString, class KeyArgument = const char*>
class TOVStringKeyCollectionBase {
 public:
  using Cells = std::list<T*>;

  TOVStringKeyCollectionBase() = default;
  TOVStringKeyCollectionBase(const TOVStringKeyCollectionBase&) = delete;
  virtual ~TOVStringKeyCollectionBase() = default;

  virtual T* GetAt(KeyArgument name) const { return findKey(name); }
  virtual T* GetAt(std::int32_t index) { return *getAt(index); }
  // The key is not checked: a second element under a used key takes the key, and both stay in the list.
  virtual T* Add(KeyArgument name, T* element) {
    cells_.push_back(element);
    keys_[Key(name)] = element;
    return element;
  }
  virtual std::int32_t GetCount() const { return static_cast<std::int32_t>(cells_.size()); }
  virtual void RemoveAt(KeyArgument name) {
    const auto found = keys_.find(name);
    if (found == keys_.end()) return;
    T* const element = found->second;
    keys_.erase(found);
    cells_.remove(element);
    onDelete(element);
  }
  virtual void RemoveAll() {
    Cells gone = std::exchange(cells_, {});
    keys_.clear();
    for (T* element : gone) onDelete(element);
  }
  virtual Iter Iterator() { return Iter(&cells_); }
  virtual ConstIter ConstIterator() const { return ConstIter(&cells_); }
  TOVStringKeyCollectionBase& operator=(const TOVStringKeyCollectionBase& source) {
    Set(source);
    return *this;
  }
  virtual void Set(const TOVStringKeyCollectionBase& source) {
    if (&source == this) return;
    RemoveAll();
    Append(source);
  }
  // A key that is here already keeps its element and place, and the element is assigned from the source's; other
  // keys follow in the source's order, each with its own copy.
  virtual void Append(const TOVStringKeyCollectionBase& source) {
    if (&source == this) return;
    std::map<const T*, Key> keyOf;
    std::map<Key, T*, TOVKeyBytesOrder> copies;
    for (const auto& [key, element] : source.keys_) {
      keyOf.emplace(element, key);
      copies[key] = onAppend(key, element);
    }
    for (const T* element : source.cells_) {
      const auto key = keyOf.find(element);
      if (key == keyOf.end() || keys_.contains(key->second)) continue;
      Add(key->second, copies[key->second]);
    }
  }
  virtual void Erase(Iter& iterator) {
    if (iterator.IsDone()) return;
    T* const element = iterator.Current();
    for (auto entry = keys_.begin(); entry != keys_.end(); ++entry) {
      if (entry->second != element) continue;
      keys_.erase(entry);
      break;
    }
    const typename Cells::iterator position = iterator;
    onDelete(element);
    iterator.SetIterator(cells_.erase(position));
  }

 protected:
  // The element under exactly this key, whatever a subclass's GetAt looks for besides.
  T* findKey(KeyArgument name) const {
    const auto found = keys_.find(name);
    return found == keys_.end() ? nullptr : found->second;
  }
  virtual void onDelete(T* element) = 0;
  virtual T* onAppend(KeyArgument /*name*/, T* source) { return source; }
  virtual typename Cells::iterator getAt(std::int32_t index) {
    if (index < 0 || index >= GetCount()) net::Throw<EOVInvalidParamException>(net::lists::kKeyCollection);
    return std::next(cells_.begin(), index);
  }

 private:
  Cells cells_;
  std::map<Key, T*, TOVKeyBytesOrder> keys_;
};

template <class T, class Iter = TOVObjectListIterator<T>, class ConstIter = TOVObjectListConstIterator<T>>
class TOVStringKeyCollection : public TOVStringKeyCollectionBase<T, Iter, ConstIter> {
  using Base = TOVStringKeyCollectionBase<T, Iter, ConstIter>;

 public:
  using Base::Add;
  using Base::GetAt;

  // An empty name takes the number of elements as its key. A key in use throws EOVInvalidParamException.
  virtual T* Add(const char* name) {
    COVString key(name);
    if (key.GetLength() == 0) key.Int32ToString(this->GetCount());
    if (this->findKey(key)) net::Throw<EOVInvalidParamException>(net::lists::kKeyCollection);
    return Add(key, Made(onNew(key)));
  }

 protected:
  virtual T* onNew(const char* name) = 0;
  T* onAppend(const char* name, T* source) override {
    if (!source) net::Throw<EOVNullObjectException>(net::lists::kKeyCollection);
    T* target = this->findKey(name);
    if (!target) target = Made(onNew(name));
    *target = *source;
    return target;
  }

  static T* Made(T* element) {
    if (!element) net::Throw<EOVMemoryAllocException>(net::lists::kKeyCollection);
    return element;
  }
};
