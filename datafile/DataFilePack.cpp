/*
 * Builds a data file image in memory: a zero-filled head is laid out first, and the payload bytes
 * are appended behind it. Bytes() collects the payload sizes, hands them to Head(), which turns
 * them into absolute offsets, and then appends the payloads in the same order; WriteTo() stores
 * that result. Head() also works alone for payloads written separately, so the order of pictures
 * before sounds is what ties sizes, entries and payloads together.
 */
#include "datafile/DataFilePack.h"

#include <algorithm>
#include <limits>

#include "datafile/DataFile.h"

namespace sv {

SaverSettings DefaultSettings() {
  SaverSettings s;
  s.ImageSizeMode = 1;
  s.IntervalSeconds = 5;
  s.SequenceMode = 1;
  s.BackgroundColor = 0;
  s.SoundOff = 0;
  s.EffectFlags.fill(1);
  return s;
}

std::vector<std::uint8_t> TDataFilePack::Head(std::span<const std::int64_t> payloadSizes) const {
  std::vector<const TPackItem*> items;
  for (const TPackItem& item : Pictures) items.push_back(&item);
  for (const TPackItem& item : Sounds) items.push_back(&item);
  if (payloadSizes.size() != items.size())
    throw EPackError("the data file's head needs one payload size for each of its " +
                     std::to_string(items.size()) + " items");

  // The sum is kept in 64 bits so that it can exceed the 32-bit limit and be refused. With
  // non-negative sizes, a total within the limit means that the narrowing casts of offsets and
  // sizes below lose nothing.
  std::int64_t total = EntryOffset(static_cast<std::int64_t>(items.size()));
  for (std::int64_t size : payloadSizes) total += size;
  if (total > std::numeric_limits<std::int32_t>::max())
    throw EPackError("the data file would be " + std::to_string(total) +
                     " bytes long, more than its 32-bit offsets can address");

  std::vector<std::uint8_t> file(
      static_cast<std::size_t>(EntryOffset(static_cast<std::int64_t>(items.size()))));
  SerializeSettings(Settings, std::span<std::uint8_t, kSettingsSize>(file.data(), kSettingsSize));
  MediaCounts counts;
  counts.ImageCount = static_cast<std::int32_t>(Pictures.size());
  counts.Reserved = CountsReserved;
  counts.SoundCount = static_cast<std::int32_t>(Sounds.size());
  SerializeCounts(counts, std::span<std::uint8_t, kCountsSize>(file.data() + kCountsOffset, kCountsSize));

  // The first payload starts where the directory ends; with 3 items that is 1108 + 3 * 96 = 1396.
  std::int64_t payloadAt = EntryOffset(static_cast<std::int64_t>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TPackItem& item = *items[i];
    MediaEntry entry;
    entry.Reserved = item.Reserved;
    entry.PayloadOffset = static_cast<std::int32_t>(payloadAt);
    entry.PayloadSize = static_cast<std::int32_t>(payloadSizes[i]);
    // The length check must come first: a name of at most 83 bytes keeps tailAt at or below 84, so
    // the unsigned subtraction for the tail cannot wrap.
    SetCheckedText(entry.FileName, item.FileName, "the stored name \"" + item.FileName + "\"");
    // The extra 1 is the length byte before the text, so the tail of "a.jpg" starts at byte 6.
    std::size_t tailAt = 1 + item.FileName.size();
    std::size_t tail = std::min(item.NameTail.size(), entry.FileName.Bytes.size() - tailAt);
    // Empty tails are skipped: copying from an empty vector's null data
    // pointer is undefined even for zero bytes.
    if (tail > 0)
      std::copy_n(item.NameTail.begin(), tail,
                  entry.FileName.Bytes.begin() + static_cast<std::ptrdiff_t>(tailAt));
    auto at = static_cast<std::size_t>(EntryOffset(static_cast<std::int64_t>(i)));
    SerializeEntry(entry, std::span<std::uint8_t, kEntrySize>(file.data() + at, kEntrySize));
    payloadAt += payloadSizes[i];
  }
  return file;
}

std::vector<std::uint8_t> TDataFilePack::Bytes() const {
  std::vector<std::int64_t> sizes;
  // This order must match the one Head() uses, or entries would point at other items' payloads.
  for (const auto* items : {&Pictures, &Sounds})
    for (const TPackItem& item : *items) sizes.push_back(static_cast<std::int64_t>(item.Payload.size()));
  std::vector<std::uint8_t> file = Head(sizes);
  for (const auto* items : {&Pictures, &Sounds})
    for (const TPackItem& item : *items) file.insert(file.end(), item.Payload.begin(), item.Payload.end());
  return file;
}

void TDataFilePack::WriteTo(const std::string& path) const {
  WriteNewFile(path, Bytes());
}

}  // namespace sv
