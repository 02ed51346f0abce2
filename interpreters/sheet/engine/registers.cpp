/*
 * Keeps register values on the host and remembers which ones await sending. Setting a register
 * stores its value and links its index into a circular list threaded through an array, so marking,
 * unmarking and finding the first take constant time. A register set several times is listed once,
 * with its latest value. Open has to come before use; until then each index is out of range and is
 * ignored.
 */
#include "interpreters/sheet/engine/registers.h"

#include <new>

namespace sheet {

int CCache::Open(int count) {
  Close();
  if (count < 0) return 0;
  try {
    nodes_.resize(static_cast<std::size_t>(count) + 1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // A node linked to itself is unmarked, and a sentinel linked to itself is an empty list.
  for (int i = 0; i <= count; ++i) nodes_[i] = {i, i};
  count_ = count;
  return 1;
}

void CCache::Close() {
  nodes_.clear();
  count_ = 0;
  marked_ = 0;
}

int CCache::PushBack(int index) {
  // The range test must come first, because IsMarked indexes without a check.
  if (!InRange(index) || IsMarked(index)) return 0;
  const int sentinel = count_;
  const int last = nodes_[sentinel].previous;
  nodes_[index] = {last, sentinel};
  nodes_[last].next = index;
  nodes_[sentinel].previous = index;
  ++marked_;
  return 1;
}

int CCache::Pop(int index) {
  if (!InRange(index) || !IsMarked(index)) return 0;
  // A copy, because the node is linked back to itself, which is what marks it as free.
  const Node node = nodes_[index];
  nodes_[node.previous].next = node.next;
  nodes_[node.next].previous = node.previous;
  nodes_[index] = {index, index};
  --marked_;
  return 1;
}

int CCache::Front() const {
  if (nodes_.empty()) return -1;
  const int first = nodes_[count_].next;
  return first == count_ ? -1 : first;
}

int CByteReg::Open(int count) {
  // The base Open calls the virtual Close, so old shadow values are dropped even when it then
  // fails.
  if (CCache::Open(count) == 0) return 0;
  shadow_.assign(static_cast<std::size_t>(count), 0);
  return 1;
}

void CByteReg::Close() {
  shadow_.clear();
  CCache::Close();
}

void CByteReg::SetReg(int index, std::uint8_t value) {
  if (index < 0 || index >= Count()) return;
  shadow_[index] = value;
  PushBack(index);
}

// Highest byte first: 584 in three registers from 61 gives 0x00, 0x02, 0x48.
void CByteReg::SetMultiReg(int index, int count, std::uint32_t value) {
  for (int i = 0; i < count; ++i) {
    const int shift = 8 * (count - 1 - i);
    SetReg(index + i, shift < 32 ? static_cast<std::uint8_t>(value >> shift) : 0);
  }
}

void CByteReg::SetRegData(const int* pairs, int pairCount, const int* triples, int tripleCount) {
  for (int i = 0; i + 1 < pairCount; i += 2) SetReg(pairs[i], static_cast<std::uint8_t>(pairs[i + 1]));
  for (int i = 0; i + 2 < tripleCount; i += 3) {
    const int reg = triples[i];
    // Mask bits are cleared, then the value is added: 0xF5 with mask 0x0F and value 3 gives 0xF3.
    // Triples see what the pairs have just stored.
    SetReg(reg, static_cast<std::uint8_t>((Reg(reg) & ~triples[i + 1]) | triples[i + 2]));
  }
}

int CByteReg::InitRegData(const int* pairs, int pairCount, const int* triples, int tripleCount,
                          std::vector<std::uint8_t>& out) {
  out.clear();
  for (int i = 0; i + 1 < pairCount; i += 2) {
    const int reg = pairs[i];
    if (reg < 0 || reg >= Count()) continue;
    shadow_[reg] = static_cast<std::uint8_t>(pairs[i + 1]);
    out.push_back(static_cast<std::uint8_t>(reg));
    out.push_back(shadow_[reg]);
  }
  for (int i = 0; i + 2 < tripleCount; i += 3) {
    const int reg = triples[i];
    if (reg < 0 || reg >= Count()) continue;
    shadow_[reg] = static_cast<std::uint8_t>((shadow_[reg] & ~triples[i + 1]) | triples[i + 2]);
    bool listed = false;
    // Searched from the end, so a register already listed gets its final value in its last entry
    // instead of a second one.
    for (std::size_t at = out.size(); at >= 2 && !listed; at -= 2) {
      if (out[at - 2] == reg) {
        out[at - 1] = shadow_[reg];
        listed = true;
      }
    }
    if (!listed) {
      out.push_back(static_cast<std::uint8_t>(reg));
      out.push_back(shadow_[reg]);
    }
  }
  return static_cast<int>(out.size());
}

std::uint32_t CByteReg::BigBytes2Dword(const std::uint8_t* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

int CWordReg::Open(int count) {
  if (CCache::Open(count) == 0) return 0;
  shadow_.assign(static_cast<std::size_t>(count), 0);
  return 1;
}

void CWordReg::Close() {
  shadow_.clear();
  CCache::Close();
}

void CWordReg::SetReg(int index, std::uint16_t value) {
  if (index < 0 || index >= Count()) return;
  shadow_[index] = value;
  PushBack(index);
}

void CWordReg::InitRegData(const int* pairs, int count) {
  for (int i = 0; i + 1 < count; i += 2) {
    if (pairs[i] >= 0 && pairs[i] < Count()) shadow_[pairs[i]] = static_cast<std::uint16_t>(pairs[i + 1]);
  }
}

void CWordReg::SetRegData(const int* pairs, int count) {
  InitRegData(pairs, count);
  // PushBack checks the range itself, so indexes skipped above are skipped here too.
  for (int i = 0; i + 1 < count; i += 2) PushBack(pairs[i]);
}

}  // namespace sheet
