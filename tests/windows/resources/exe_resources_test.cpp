// The built tarnwick.exe as the system reads it: the version information
// Explorer's properties show, the icon it draws, and the manifest the loader
// applies (no elevation, the supported systems, UTF-8 as the process's code
// page).
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// The build passes the path in as a macro, which has to be a wide literal here because the
// version, icon and loader calls below are the wide ones.
const wchar_t* const kExe = TARNWICK_EXE_PATH;

// Widens char by char with no decoding, so it is right for ASCII only, which is enough for a
// version number such as 1.2.
std::wstring Wide(const char* text) {
  return std::wstring(text, text + std::char_traits<char>::length(text));
}

// SetUp reads the whole version resource into data_, and the tests then query that copy. A failed
// ASSERT in SetUp keeps the test body from running, so no query meets an empty buffer.
class VersionInfo : public testing::Test {
 protected:
  void SetUp() override {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(kExe, &ignored);
    ASSERT_NE(size, 0u) << "no version information, error " << GetLastError();
    data_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(kExe, 0, size, data_.data()));
  }
  // A string of the US English, UTF-16 block; "" when missing.
  std::wstring Value(const wchar_t* name) {
    void* text = nullptr;
    UINT length = 0;
    // The block's name is two hex numbers, language 0409 and code page 04B0 (1200, UTF-16).
    // Strings stored under another pair are not found and come back as "".
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(data_.data(), key.c_str(), &text, &length) || length == 0) return L"";
    // VerQueryValueW hands out a pointer into data_. Building a wstring copies the text up to its
    // terminator, so the result does not depend on the buffer.
    return static_cast<const wchar_t*>(text);
  }
  std::vector<unsigned char> data_;
};

TEST_F(VersionInfo, NamesTheProductItsVersionAndTheFile) {
  const std::wstring version = Wide(TARNWICK_VERSION);
  struct Case {
    const wchar_t* name;
    std::wstring value;
  };
  for (const Case& c :
       {Case{L"ProductName", L"Tarnwick"}, Case{L"ProductVersion", version},
        Case{L"FileVersion", version}, Case{L"FileDescription", L"Tarnwick racing-conditions menu"},
        Case{L"OriginalFilename", L"tarnwick.exe"}}) {
    // A narrow stream takes no wide string, so the cast lets the name's pointer be streamed, and a
    // failure prints it as an address.
    EXPECT_EQ(Value(c.name), c.value) << static_cast<const void*>(c.name);
  }
}

TEST_F(VersionInfo, FixedPartIsAnApplicationOfTheSameVersion) {
  void* block = nullptr;
  UINT length = 0;
  // The path "\" asks for the root block, the binary VS_FIXEDFILEINFO, which needs no language or
  // code page.
  ASSERT_TRUE(VerQueryValueW(data_.data(), L"\\", &block, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(block);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  // The high 16 bits hold the major number and the low 16 the minor: 1.2 gives (1 << 16) | 2 =
  // 0x00010002. The low halves of the versions are not compared.
  const DWORD major_minor = (TARNWICK_VERSION_MAJOR << 16) | TARNWICK_VERSION_MINOR;
  EXPECT_EQ(fixed->dwFileVersionMS, major_minor);
  EXPECT_EQ(fixed->dwProductVersionMS, major_minor);
}

TEST(Icon, OneIconInTheSizesExplorerDraws) {
  // Index -1 with no arrays extracts nothing and returns how many icons the file holds.
  EXPECT_EQ(ExtractIconExW(kExe, -1, nullptr, nullptr, 0), 1u);
  HICON large = nullptr;
  HICON small = nullptr;
  // The result counts the handles of both arrays, so one icon in its large and small form makes 2.
  ASSERT_EQ(ExtractIconExW(kExe, 0, &large, &small, 1), 2u);
  for (HICON icon : {large, small}) {
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    ASSERT_TRUE(GetObjectW(info.hbmColor, sizeof bitmap, &bitmap));
    EXPECT_EQ(bitmap.bmWidth, bitmap.bmHeight);
    EXPECT_GE(bitmap.bmWidth, 16);
    // GetIconInfo creates both bitmaps for the caller, so they are deleted here as well as the
    // icon itself.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

// The manifest resource as the loader finds it: one, under ID 1 (the one a
// program's own process takes).
std::string Manifest() {
  // Mapped as an image resource, the program is only read: its code does not run and its imports
  // are not loaded.
  const HMODULE image = LoadLibraryExW(kExe, nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!image) return "";
  std::string text;
  if (const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
    if (const HGLOBAL loaded = LoadResource(image, found)) {
      // The resource carries its size and no promised terminator, so the length comes from
      // SizeofResource. The copy must be made before FreeLibrary unmaps the image.
      text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(image, found));
    }
  }
  FreeLibrary(image);
  return text;
}

TEST(Manifest, AsksNoElevationNamesTheSystemsAndUtf8) {
  const std::string manifest = Manifest();
  ASSERT_FALSE(manifest.empty());
  for (const char* part : {
           R"(level="asInvoker")",
           R"(uiAccess="false")",
           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
           ">UTF-8</activeCodePage>",
           "version=\"" TARNWICK_VERSION ".0.0\"",
       }) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part << "\n" << manifest;
  }
}

}  // namespace
