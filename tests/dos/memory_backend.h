// A drive backend over memory, for the test that another backend serves
// every DOS call without the host: directories and files in a map, backend
// paths "/" and "/DIR/NAME.EXT".
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "dos_backend.h"
#include "dos_internal.h"

// Keeps a whole drive in one flat map from full path to a shared node; the tree exists only in the
// path strings. list() finds a directory's children by path prefix, and join() turns directory and
// name back into the map key. Calls that take a DosResolved use its path as that key, and except
// for create's new names it must already be in the map, because at() throws otherwise. Opened
// files share the node, so their bytes outlive a removal or replacement of the map entry.
class MemoryBackend final : public DosDriveBackend {
 public:
  struct Node {
    bool directory = false;
    std::string bytes;
    std::uint8_t attributes = 0;
    // DOS packing: years since 1980 from bit 9, month from bit 5, then the day, so 1980 + 12 gives
    // 1992. Writes leave both stamps as they are.
    std::uint16_t date = (12 << 9) | (3 << 5) | 4;  // 1992-03-04
    std::uint16_t time = (10 << 11) | (20 << 5);    // 10:20
    std::uint64_t id = 0;
  };
  using NodePtr = std::shared_ptr<Node>;

  MemoryBackend() { nodes_["/"] = directoryNode(); }

  // Puts a new node with a new id at the path, even if one was there; files already open keep the
  // old node. Parents are not created: without addDirectory("/DIR"), list("/DIR") gives null.
  void addFile(const std::string& path, const std::string& bytes, std::uint8_t attributes = kDosAttrArchive) {
    auto node = std::make_shared<Node>();
    node->bytes = bytes;
    node->attributes = attributes;
    node->id = ++lastId_;
    nodes_[path] = node;
  }
  void addDirectory(const std::string& path) { nodes_[path] = directoryNode(); }
  const Node* find(const std::string& path) const {
    const auto it = nodes_.find(path);
    return it == nodes_.end() ? nullptr : it->second.get();
  }
  int listings = 0;  // list() calls

  const char* kind() const override { return "memory"; }
  const std::string& root() const override { return root_; }
  // The root already ends in a slash, so it must not get a second one: "/A.TXT", not "//A.TXT",
  // which would miss the key.
  std::string join(const std::string& dir, const std::string& name) const override {
    return dir == "/" ? "/" + name : dir + "/" + name;
  }
  std::string pathForNewName(const std::string& dir, const std::string& dosName) const override {
    return join(dir, dosName);
  }
  void refresh() override {}
  DosListingRef list(const std::string& dir) override {
    ++listings;
    const Node* node = find(dir);
    if (node == nullptr || !node->directory) return nullptr;
    auto listing = std::make_shared<DosListing>();
    const std::string prefix = dir == "/" ? "/" : dir + "/";
    for (const auto& [path, child] : nodes_) {
      // The length test also drops the root's own key, which equals the prefix "/".
      if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string name = path.substr(prefix.size());
      // Only direct children count: seen from the root, "/DIR/A.TXT" leaves "DIR/A.TXT" and is
      // skipped.
      if (name.find('/') != std::string::npos) continue;
      listing->add(name, name, child->directory, child->attributes);
    }
    listing->index();
    return listing;
  }
  std::uint16_t entryState(const std::string& dir, const DosListing& listing, const DosListEntry& entry,
                           DosEntryState& out) override {
    // Looks at the node as it is now, so an entry removed since the listing was made gives file
    // not found.
    const Node* node = find(join(dir, std::string(listing.hostName(entry))));
    if (node == nullptr) return kDosErrFileNotFound;
    out = stateOf(*node);
    return 0;
  }
  std::uint16_t directoryState(const std::string& dir, bool, DosEntryState& out) override {
    const Node* node = find(dir);
    if (node == nullptr) return kDosErrPathNotFound;
    out = stateOf(*node);
    return 0;
  }
  std::uint16_t open(const DosResolved& r, std::uint8_t access, DosBackendFilePtr& out) override {
    const NodePtr& node = nodes_.at(r.path);
    if (access != kDosOpenRead && (node->attributes & kDosAttrReadOnly) != 0) return kDosErrAccessDenied;
    out = std::make_unique<File>(node);
    return 0;
  }
  std::uint16_t create(const DosResolved& r, std::uint16_t attributes, DosBackendFilePtr& out) override {
    // A null entry means the name is new, and then there is no node to check.
    if (r.entry != nullptr && (nodes_.at(r.path)->attributes & kDosAttrReadOnly) != 0) return kDosErrAccessDenied;
    // Only the low three attribute bits are taken, and archive is added: 0x12 becomes 0x22. The
    // file is opened directly below, so a new read-only file can still be written through this
    // handle.
    addFile(r.path, "", static_cast<std::uint8_t>((attributes & 0x07) | kDosAttrArchive));
    out = std::make_unique<File>(nodes_.at(r.path));
    return 0;
  }
  std::uint16_t remove(const DosResolved& r) override {
    if ((nodes_.at(r.path)->attributes & kDosAttrReadOnly) != 0) return kDosErrAccessDenied;
    nodes_.erase(r.path);
    return 0;
  }
  std::uint16_t rename(const DosResolved& from, const DosResolved& to) override {
    nodes_[to.path] = nodes_.at(from.path);
    nodes_.erase(from.path);
    return 0;
  }
  std::uint16_t setAttributes(const DosResolved& r, std::uint8_t attributes) override {
    Node& node = *nodes_.at(r.path);
    // The directory bit comes from the node, so a caller's mask without it cannot turn a directory
    // into a file.
    node.attributes = static_cast<std::uint8_t>((node.attributes & kDosAttrDirectory) | attributes);
    return 0;
  }
  std::uint16_t replace(const DosResolved& from, const DosResolved& to) override {
    if (to.entry != nullptr && (nodes_.at(to.path)->attributes & kDosAttrReadOnly) != 0) return kDosErrAccessDenied;
    return rename(from, to);
  }
  bool diskSectors(std::uint64_t* total, std::uint64_t* available) override {
    *total = 2880;
    if (available != nullptr) *available = 1000;
    return true;
  }
  std::string hostPath(const std::string&) const override { return {}; }
  std::string lockFile(const DosResolved&) const override { return {}; }

 private:
  class File final : public DosBackendFile {
   public:
    explicit File(NodePtr node) : node_(std::move(node)) {}
    std::int64_t readAt(void* buffer, std::size_t count, std::uint64_t offset) override {
      const std::string& bytes = node_->bytes;
      // Must come before the subtraction, which would wrap past the end. With 10 bytes, offset 8
      // and count 5, the read gives 2.
      if (offset >= bytes.size()) return 0;
      const std::size_t n = std::min<std::size_t>(count, bytes.size() - offset);
      std::memcpy(buffer, bytes.data() + offset, n);
      return static_cast<std::int64_t>(n);
    }
    std::int64_t writeAt(const void* buffer, std::size_t count, std::uint64_t offset) override {
      std::string& bytes = node_->bytes;
      // Grows only when needed; resize fills a gap with zeros. Writing 2 bytes at offset 10 of a
      // 4-byte file gives 12 bytes, with 4 to 9 zero.
      if (bytes.size() < offset + count) bytes.resize(offset + count);
      std::memcpy(bytes.data() + offset, buffer, count);
      node_->attributes |= kDosAttrArchive;
      return static_cast<std::int64_t>(count);
    }
    bool truncate(std::uint64_t length) override {
      node_->bytes.resize(length);
      return true;
    }
    bool size(std::uint64_t& bytes) override {
      bytes = node_->bytes.size();
      return true;
    }
    bool sync() override { return true; }
    std::uint16_t closeFile() override { return 0; }
    // Opens of the same node compare equal through its id, which a rename keeps.
    DosFileIdentity identity() const override { return {7, node_->id}; }

   private:
    NodePtr node_;
  };

  NodePtr directoryNode() {
    auto node = std::make_shared<Node>();
    node->directory = true;
    node->attributes = kDosAttrDirectory;
    node->id = ++lastId_;
    return node;
  }
  static DosEntryState stateOf(const Node& node) {
    DosEntryState state;
    state.directory = node.directory;
    state.regular = !node.directory;
    state.attributes = node.attributes;
    state.size = node.directory ? 0 : node.bytes.size();
    state.date = node.date;
    state.time = node.time;
    return state;
  }

  std::string root_ = "/";
  // Ordered by path, so listings are filled in name order.
  std::map<std::string, NodePtr> nodes_;
  std::uint64_t lastId_ = 0;
};
