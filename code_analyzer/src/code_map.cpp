// The code map: code entries found by the look-ahead scan, named entries from
// the module's symbols, and data ranges that are not disassembled.
#include <algorithm>

#include "analyzer.h"

namespace vosk {

// Keeps code entries and named entries in two maps ordered by segment and then offset, and data
// ranges in a list read by a forward cursor. A scanner asks ScanRange for the piece still to be
// scanned, enters its finds with AddCode and reports back through FinishScan; DistanceToNext then
// gives the room up to the next entry. New entries and Clear raise version_, a change of kind does
// not.
void CodeMap::AddCode(uint32_t segment, uint32_t offset, uint32_t kind) {
  auto [it, inserted] = code_.try_emplace(Key(segment, offset));
  CodeEntry& e = it->second;
  if (inserted) {
    ++version_;
    e.segment = segment;
    e.offset = offset;
    e.kind = kind;
    e.first_kind = kind;
    return;
  }
  // A jump or call target outranks a fall-through label or a segment start.
  if ((kind == kBlock || kind == kFunction) && (e.kind == kLabel || e.kind == kSegmentStart)) {
    // A block is not raised to a function here, and a later label lowers neither.
    e.kind = kind;
    if (e.first_kind != kNamedLabel) e.first_kind = kind;
  }
}

// The first name entered for an address stays; later ones are dropped.
void CodeMap::AddNamed(const std::string& name, uint32_t segment, uint32_t offset) {
  auto [it, inserted] = named_.try_emplace(Key(segment, offset));
  if (!inserted) return;
  ++version_;
  CodeEntry& e = it->second;
  e.segment = segment;
  e.offset = offset;
  e.kind = e.first_kind = name.find('$') != std::string::npos ? kBlock : kSymbol;
  e.name = name;
}

// Ranges have to be added in ascending order of segment and offset, because InDataRange never
// returns to one it has passed.
void CodeMap::AddDataRange(uint32_t segment, uint32_t offset, uint32_t size) {
  ranges_.push_back({offset, segment, size});
}

const DataRange* CodeMap::InDataRange(uint32_t segment, uint32_t offset) {
  // The cursor moves forward with the scan; ranges of earlier segments or that
  // end at or before the offset are passed.
  while (range_cursor_ < ranges_.size()) {
    const DataRange& r = ranges_[range_cursor_];
    if (r.segment < segment || (r.segment == segment && uint64_t{r.offset} + r.size <= offset)) {
      ++range_cursor_;
      continue;
    }
    break;
  }
  if (range_cursor_ >= ranges_.size()) return nullptr;
  const DataRange& r = ranges_[range_cursor_];
  if (r.segment == segment && offset >= r.offset && offset - r.offset < r.size) return &r;
  return nullptr;
}

const CodeEntry* CodeMap::Named(uint32_t segment, uint32_t offset) const {
  auto it = named_.find(Key(segment, offset));
  return it == named_.end() ? nullptr : &it->second;
}

CodeEntry* CodeMap::Code(uint32_t segment, uint32_t offset) {
  auto it = code_.find(Key(segment, offset));
  return it == code_.end() ? nullptr : &it->second;
}

// Looks strictly past offset: with entries at 0x40 and 0x60, asking from 0x40 gives 0x20. 0 means
// the segment has no later entry.
uint32_t CodeMap::DistanceToNext(uint32_t segment, uint32_t offset) const {
  auto it = code_.upper_bound(Key(segment, offset));
  if (it == code_.end() || it->second.segment != segment) return 0;
  return it->second.offset - offset;
}

// For 5 bytes at 0x10 only entries at 0x11 to 0x14 count, not one at the start or right behind the
// end.
bool CodeMap::Overlaps(uint32_t segment, uint32_t offset, uint32_t length) const {
  if (length <= 1) return false;
  const uint64_t first = Key(segment, offset + 1), last = Key(segment, offset + length);
  auto c = code_.lower_bound(first);
  if (c != code_.end() && c->first < last) return true;
  auto n = named_.lower_bound(first);
  return n != named_.end() && n->first < last;
}

const CodeEntry* CodeMap::NamedAtOrBefore(uint32_t segment, uint32_t offset) const {
  auto it = named_.upper_bound(Key(segment, offset));
  if (it == named_.begin()) return nullptr;
  --it;
  return it->second.segment == segment ? &it->second : nullptr;
}

// A scan normally resumes at scanned_end, but far ahead of it starts 128 bytes before the offset.
// With scanned_end 0x1000 and look_ahead 0x400, offset 0x1100 starts at 0x1000 and offset 0x1800
// at 0x1780. The outputs are set only on true.
bool CodeMap::ScanRange(uint32_t offset, uint32_t limit, uint32_t* start, uint32_t* end) const {
  if (!first_line && offset >= scanned_start && offset < scanned_end) return false;
  if (offset >= limit) return false;
  *end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{offset} + look_ahead, limit));
  *start = scanned_end;
  if (first_line || offset < scanned_start)
    *start = offset;
  else if (uint64_t{offset} >= uint64_t{scanned_end} + 2ull * look_ahead)
    *start = offset > 128 ? offset - 128 : 0;
  return true;
}

void CodeMap::FinishScan(uint32_t segment, uint32_t start, uint32_t last, uint32_t offset) {
  scanned_start = start;
  // The maximum keeps the current offset inside the scanned range even when the scan stopped
  // before it.
  scanned_end = std::max(last, offset + 1);
  if (first_line) {
    // Entered after the scan, so a jump target already found at this offset keeps its kind.
    AddCode(segment, offset, kSegmentStart);
    first_line = false;
  }
}

void CodeMap::Clear(bool all) {
  code_.clear();
  ++version_;
  scanned_start = scanned_end = 0;
  if (all) {
    named_.clear();
    ranges_.clear();
    range_cursor_ = 0;
  }
}

}  // namespace vosk
