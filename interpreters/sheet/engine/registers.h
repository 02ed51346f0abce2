// Host-side copies of the two chips' registers, with the set of those changed since they were last sent, so that a
// whole scan set-up goes to the device in a few batched requests.
#pragma once

#include <cstdint>
#include <vector>

namespace sheet {

// The registers marked as changed, in the order they were first marked.
class CCache {
 public:
  virtual ~CCache() = default;
  virtual int Open(int count);
  virtual void Close();

  int PushBack(int index);
  int Pop(int index);
  // The first marked register, or -1.
  int Front() const;
  int Marked() const { return marked_; }
  int Count() const { return count_; }

 private:
  struct Node {
    std::int32_t previous, next;
  };
  bool IsMarked(int index) const { return nodes_[index].next != index; }
  bool InRange(int index) const { return index >= 0 && index < count_; }

  std::vector<Node> nodes_;  // count_ + 1: the last is the sentinel of a circular list
  int count_ = 0;
  int marked_ = 0;
};

class CByteReg : public CCache {
 public:
  int Open(int count) override;
  void Close() override;

  void SetReg(int index, std::uint8_t value);
  void SetMultiReg(int index, int count, std::uint32_t value);
  // Pairs (register, value), then triples (register, mask, value); counts are of integers.
  void SetRegData(const int* pairs, int pairCount, const int* triples, int tripleCount);
  // The same without marking; fills `out` with the (register, value) bytes to send and gives their number.
  int InitRegData(const int* pairs, int pairCount, const int* triples, int tripleCount, std::vector<std::uint8_t>& out);
  static std::uint32_t BigBytes2Dword(const std::uint8_t* bytes, int count);

  std::uint8_t Reg(int index) const { return index >= 0 && index < Count() ? shadow_[index] : 0; }
  std::uint8_t* Shadow() { return shadow_.data(); }

 private:
  std::vector<std::uint8_t> shadow_;
};

class CWordReg : public CCache {
 public:
  int Open(int count) override;
  void Close() override;

  void SetReg(int index, std::uint16_t value);
  void InitRegData(const int* pairs, int count);
  void SetRegData(const int* pairs, int count);
  std::uint16_t Reg(int index) const { return index >= 0 && index < Count() ? shadow_[index] : 0; }

 private:
  std::vector<std::uint16_t> shadow_;
};

}  // namespace sheet
