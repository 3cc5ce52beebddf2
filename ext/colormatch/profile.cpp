#include "profile.h"

#include <cstdio>
#include <vector>

namespace qorcm {
namespace {

// Profiles larger than this are refused rather than read into memory.
constexpr long kMaxProfileBytes = 64L * 1024 * 1024;

bool readFile(const char* path, std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 128 && size <= kMaxProfileBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    data.resize(static_cast<size_t>(size));
    ok = std::fread(data.data(), 1, data.size(), f) == data.size();
  }
  std::fclose(f);
  return ok;
}

}  // namespace

std::shared_ptr<Profile> Profile::open(const char* path) {
  std::vector<uint8_t> data;
  if (!path || !readFile(path, data)) return nullptr;
  // LittleCMS copies the block; it checks the signature and the tag table.
  cmsHPROFILE handle = cmsOpenProfileFromMem(data.data(), static_cast<cmsUInt32Number>(data.size()));
  if (!handle) return nullptr;
  return std::make_shared<Profile>(handle, headerToHostOrder(data.data()));
}

Profile::Profile(cmsHPROFILE handle, const IccHeader& hostHeader) : handle_(handle), hostHeader_(hostHeader) {}

Profile::~Profile() { cmsCloseProfile(handle_); }

}  // namespace qorcm
