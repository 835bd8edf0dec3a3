// The object model of the Direct3D stand-in: creation, caps and formats from the profile, reference
// counting, locks, copies, reset rules, device loss, presentation and result names.

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/testing/device_fixture.h"
#include "platform/d3d8/surface.h"
#include "platform/testing/d3d8_hooks.h"
#include "platform/d3dx8.h"
#include "platform/present_target.h"

namespace {

// Drives the Direct3D 8 layer through its public COM interfaces and checks results, reference
// counts and pixels. Tests on this class use the device the base fixture makes; the plain tests
// create their own objects. Failures, device loss and hardware limits are set from outside through
// platform hooks and the profile, which live outside the device, so what one test sets can reach
// the next unless it is used up or put back. The storage tests also read the device link's byte
// count to follow freed blocks.
class DeviceObjectTest : public d3dtest::DeviceTest {
 protected:
  // Runs even when an ASSERT ends the test body early, so a loss forced halfway through a test
  // does not reach the base teardown or the next test.
  void TearDown() override {
    platform::ForceCooperativeLevel(D3D_OK);
    d3dtest::DeviceTest::TearDown();
  }
};

// Size 0 x 0 leaves the choice to CreateDevice, which writes the chosen size and, for the unknown
// format, the desktop format back into the structure. The copy swap effect keeps the back buffer's
// pixels after a Present.
D3DPRESENT_PARAMETERS Windowed(UINT w = 0, UINT h = 0) {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = w;
  pp.BackBufferHeight = h;
  pp.BackBufferFormat = D3DFMT_UNKNOWN;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.Windowed = TRUE;
  return pp;
}

TEST(Direct3D, CreateChecksTheSdkVersionAndCanBeMadeToFail) {
  EXPECT_EQ(Direct3DCreate8(120), nullptr);
  // A count of 1 is used up by the next matching call: the first create below returns null and the
  // second, with the same argument, succeeds.
  platform::InjectFailure("Direct3DCreate8", 1);
  EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  // AddRef and Release return the new count, so a fresh object that gives 2 and then 1 started
  // with one reference.
  EXPECT_EQ(d3d->AddRef(), 2u);
  EXPECT_EQ(d3d->Release(), 1u);
  void* same = nullptr;
  EXPECT_EQ(d3d->QueryInterface(IID_IDirect3D8, &same), S_OK);
  EXPECT_EQ(same, d3d);
  // Gives back the reference that the successful QueryInterface added; without it the last Release
  // below would return 1.
  d3d->Release();
  // The pointer still holds the object from the query above, so finding it null afterwards shows
  // that a refused query clears its output.
  EXPECT_EQ(d3d->QueryInterface(IID_IDirect3DDevice8, &same), E_NOINTERFACE);
  EXPECT_EQ(same, nullptr);
  EXPECT_EQ(d3d->Release(), 0u);
}

TEST(Direct3D, CapsAndFormatsComeFromTheProfile) {
  // This is a reference to the shared profile, not a copy: the changes stay in force for later
  // tests until ResetProfile at the end.
  platform::Profile& profile = platform::GetProfile();
  profile.pixelShaderVersion = 0x101;
  profile.textureBlendStages = 2;
  profile.squareTexturesOnly = true;
  profile.maxTextureWidth = 512;
  profile.desktopBits = 16;
  profile.refreshHz = 75;
  profile.refusedTextureFormats = {D3DFMT_A8R8G8B8};
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  D3DCAPS8 caps;
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  // Direct3D packs a shader version as a marker in the high word and major and minor in the low
  // word, so the mask leaves 0x101, version 1.1. The vertex shader marker is 0xFFFE.
  EXPECT_EQ(caps.PixelShaderVersion & 0xFFFF, 0x101u);
  EXPECT_EQ(caps.VertexShaderVersion >> 16, 0xFFFEu);
  EXPECT_EQ(caps.MaxTextureBlendStages, 2u);
  EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY);
  EXPECT_EQ(caps.MaxTextureWidth, 512u);
  D3DDISPLAYMODE mode;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  // A desktop of 16 bits reports R5G6B5, and the same format comes back in the present parameters
  // below.
  EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
  EXPECT_EQ(mode.RefreshRate, 75u);
  // CheckDeviceFormat and CreateTexture agree.
  struct Case {
    D3DFORMAT format;
    DWORD usage;
    bool ok;
  } cases[] = {{D3DFMT_A8R8G8B8, 0, false},          {D3DFMT_A4R4G4B4, 0, true},
               {D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, true}, {D3DFMT_X4R4G4B4, D3DUSAGE_RENDERTARGET, false},
               {D3DFMT_R8G8B8, 0, false},            {D3DFMT_A8, 0, false},
               {D3DFMT_D16, 0, false}};
  // The device is made while the profile is still changed, so its CreateTexture works under the
  // same limits that CheckDeviceFormat reports.
  D3DPRESENT_PARAMETERS pp = Windowed(8, 8);
  IDirect3DDevice8* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &device), D3D_OK);
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_R5G6B5);
  for (const Case& c : cases) {
    const HRESULT check = d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, c.usage, D3DRTYPE_TEXTURE, c.format);
    EXPECT_EQ(check, c.ok ? D3D_OK : D3DERR_NOTAVAILABLE) << c.format;
    IDirect3DTexture8* t = nullptr;
    // A render target texture is refused in the managed pool whatever its format, so the pool
    // follows the usage. The 64 x 64 size is square and within the 512 limit, which leaves format
    // and usage as the only reasons to refuse.
    const D3DPOOL pool = (c.usage & D3DUSAGE_RENDERTARGET) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    EXPECT_EQ(SUCCEEDED(device->CreateTexture(64, 64, 1, c.usage, c.format, pool, &t)), c.ok) << c.format;
    if (t) t->Release();
  }
  IDirect3DTexture8* t = nullptr;
  // A4R4G4B4 was accepted at 64 x 64 above, so these two fail on size alone: 64 x 32 is not
  // square, and 1024 is over the maximum width of 512. A bad size is an invalid call, while a bad
  // format is reported as not available by the check.
  EXPECT_EQ(device->CreateTexture(64, 32, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreateTexture(1024, 1024, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
  EXPECT_EQ(t, nullptr);
  device->Release();
  d3d->Release();
  platform::ResetProfile();
}

TEST(Direct3D, CreateDeviceFailsEachInjectedAttempt) {
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  IDirect3DDevice8* device = nullptr;
  D3DPRESENT_PARAMETERS pp = Windowed();
  // This key narrows the failure to one device type and one set of flags: type 1 is
  // D3DDEVTYPE_HAL, and 0x44 is the flags value passed below.
  platform::InjectFailure("CreateDevice:1:0x44", 1);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &device), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(device, nullptr);
  // The bare name is not tied to type or flags, so it also stops an attempt with 0x24. The attempt
  // after it uses the reference device type and goes through because the count is spent.
  platform::InjectFailure("CreateDevice", 1);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x24, &pp, &device), D3DERR_NOTAVAILABLE);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_REF, nullptr, 0x24, &pp, &device), D3D_OK);
  // A 0 x 0 back buffer without a window target takes 640 x 480.
  EXPECT_EQ(pp.BackBufferWidth, 640u);
  EXPECT_EQ(pp.BackBufferHeight, 480u);
  // The device made with 0x24 does software vertex processing, and that choice shows up as the
  // initial value of this render state.
  DWORD software = 0;
  device->GetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, &software);
  EXPECT_EQ(software, static_cast<DWORD>(TRUE));
  device->Release();
  // 0x44 and 0x24 each add a vertex processing flag to 0x4. With 0x4 alone no kind of vertex
  // processing is chosen, and the call is refused.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x4, &pp, &device), D3DERR_INVALIDCALL);
  d3d->Release();
}

TEST_F(DeviceObjectTest, TextureLocksFollowThePoolRules) {
  IDirect3DTexture8 *managed = nullptr, *target = nullptr;
  ASSERT_EQ(device->CreateTexture(32, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
  ASSERT_EQ(device->CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
  IDirect3DTexture8* bad = nullptr;
  EXPECT_EQ(device->CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad),
            D3DERR_INVALIDCALL);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(target->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
  EXPECT_EQ(desc.Width, 32u);
  EXPECT_EQ(desc.Height, 16u);
  D3DLOCKED_RECT lr;
  // A default-pool texture cannot be locked. The structure was never initialised, so the null
  // pBits shows that the refused lock wrote to it.
  EXPECT_EQ(target->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(lr.pBits, nullptr);
  ASSERT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // A row holds 32 pixels of 4 bytes, 128 in all, but the pitch may be larger; code that walks
  // rows has to step by Pitch and not by the width.
  EXPECT_GE(lr.Pitch, 32 * 4);
  D3DLOCKED_RECT second;
  // A level takes one lock at a time, and an unlock without a lock is refused as well, so locks
  // and unlocks must pair up exactly.
  EXPECT_EQ(managed->LockRect(0, &second, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(managed->UnlockRect(0), D3D_OK);
  EXPECT_EQ(managed->UnlockRect(0), D3DERR_INVALIDCALL);
  // The right edge of 33 is one past the width of 32; the rectangle is refused and not clipped.
  const RECT outside{30, 0, 33, 4};
  EXPECT_EQ(managed->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
  platform::InjectFailure("LockRect", 1);
  EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  platform::InjectFailure("CreateTexture", 1);
  EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad), D3DERR_OUTOFVIDEOMEMORY);
  // A level shares its texture's count: the texture outlives its own release while the level is held.
  IDirect3DSurface8* level = nullptr;
  ASSERT_EQ(managed->GetSurfaceLevel(0, &level), D3D_OK);
  // One reference is left, the one taken by GetSurfaceLevel. GetContainer then adds another to the
  // same count, which has to be released before the level's own Release can bring it to 0.
  EXPECT_EQ(managed->Release(), 1u);
  IDirect3DTexture8* container = nullptr;
  ASSERT_EQ(level->GetContainer(IID_IDirect3DTexture8, reinterpret_cast<void**>(&container)), D3D_OK);
  EXPECT_EQ(container, managed);
  container->Release();
  EXPECT_EQ(level->Release(), 0u);
  target->Release();
}

TEST_F(DeviceObjectTest, CopyRectsNeedsEqualFormatsAndRectanglesInside) {
  IDirect3DSurface8 *image = nullptr, *image16 = nullptr;
  ASSERT_EQ(device->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, &image), D3D_OK);
  ASSERT_EQ(device->CreateImageSurface(4, 4, D3DFMT_R5G6B5, &image16), D3D_OK);
  D3DLOCKED_RECT lr;
  // Each pixel gets its own index y * 4 + x in the low bits, so a copied pixel tells which source
  // position it came from.
  ASSERT_EQ(image->LockRect(&lr, nullptr, 0), D3D_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = 0xFF000000u | (y * 4 + x);
  image->UnlockRect();
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex), D3D_OK);
  IDirect3DSurface8* level;
  tex->GetSurfaceLevel(0, &level);
  // The right and bottom edges are exclusive: this is 2 pixels wide and 3 high. Placed at (5, 2)
  // it covers x 5 to 6 and y 2 to 4 of the 8 x 8 level.
  const RECT src{1, 1, 3, 4};
  const POINT at{5, 2};
  EXPECT_EQ(device->CopyRects(image16, &src, 1, level, &at), D3DERR_INVALIDCALL);
  // From x = 7 a width of 2 would end at 9, past the level's 8 columns, so the copy is refused as
  // a whole.
  const POINT past{7, 2};
  EXPECT_EQ(device->CopyRects(image, &src, 1, level, &past), D3DERR_INVALIDCALL);
  // The same arguments fail once and then succeed on the next line, so this failure comes from the
  // injection and not from the rectangles.
  platform::InjectFailure("CopyRects", 1);
  EXPECT_EQ(device->CopyRects(image, &src, 1, level, &at), D3DERR_INVALIDCALL);
  ASSERT_EQ(device->CopyRects(image, &src, 1, level, &at), D3D_OK);
  // Read the default-pool level back the engine's way: copy it into an image surface.
  IDirect3DSurface8* readBack = nullptr;
  ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &readBack), D3D_OK);
  // No rectangles and a count of 0 mean the whole surface.
  ASSERT_EQ(device->CopyRects(level, nullptr, 0, readBack, nullptr), D3D_OK);
  // Pixel (5, 2) comes from source (1, 1), which is 1 * 4 + 1 = 5, and (6, 4) from source (2, 3),
  // which is 3 * 4 + 2 = 14 = 0xE. Pixel (4, 2) lies just left of the copy and still has the zero
  // the texture started with.
  EXPECT_EQ(Pixel(readBack, 5, 2), 0xFF000005u);
  EXPECT_EQ(Pixel(readBack, 6, 4), 0xFF00000Eu);
  EXPECT_EQ(Pixel(readBack, 4, 2), 0u);
  readBack->Release();
  level->Release();
  tex->Release();
  image->Release();
  image16->Release();
}

TEST_F(DeviceObjectTest, ResetIsRefusedWhileDefaultPoolResourcesLive) {
  IDirect3DTexture8 *target = nullptr, *managed = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
  ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
  device->SetTexture(0, target);
  target->Release();  // the binding still keeps it alive
  // A value other than the default, so that reading D3DCULL_CCW after the reset shows the states
  // really were set again.
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  D3DPRESENT_PARAMETERS pp = Windowed(32, 24);
  // The test has released the texture, but the stage binding keeps it alive, and a live
  // default-pool resource is enough to refuse the reset. The managed texture does not count.
  EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
  device->SetTexture(0, nullptr);
  // Both refusals return the same code, so this one is armed only after the unbinding has let the
  // render target go and nothing else stands in the way of the reset.
  platform::InjectFailure("Reset", 1);
  EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
  ASSERT_EQ(device->Reset(&pp), D3D_OK);
  // States are back at their defaults and the back buffer has the new size.
  DWORD cull = 0;
  device->GetRenderState(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(cull, D3DCULL_CCW);
  IDirect3DSurface8* bb;
  device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
  D3DSURFACE_DESC desc;
  bb->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 32u);
  EXPECT_EQ(desc.Height, 24u);
  bb->Release();
  D3DLOCKED_RECT lr;
  EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);  // managed textures survive a reset
  managed->UnlockRect(0);
  managed->Release();
}

TEST_F(DeviceObjectTest, ForcedLossDrivesTheRestoreSequence) {
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  platform::ForceCooperativeLevel(D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  D3DPRESENT_PARAMETERS pp = Windowed(16, 16);
  // A lost device cannot be reset yet; the reset has to wait until the level is
  // D3DERR_DEVICENOTRESET, as a restore loop expects.
  EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);
  platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  ASSERT_EQ(device->Reset(&pp), D3D_OK);
  // The test never sets the forced level back itself, so the D3D_OK here shows that a successful
  // Reset ends the forced loss.
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceObjectTest, TheProfileLosesTheDeviceOnceAtTheChosenPresent) {
  // The third Present is the one that fails. The device then reports at once that it can be reset,
  // with no stretch of D3DERR_DEVICELOST from TestCooperativeLevel in between.
  platform::GetProfile().loseDeviceAtPresent = 3;
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  D3DPRESENT_PARAMETERS pp = Windowed(16, 16);
  ASSERT_EQ(device->Reset(&pp), D3D_OK);
  // Five Presents would reach the third again if the count began anew at the reset, so this also
  // shows that the loss happens only once.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  platform::ResetProfile();
}

TEST_F(DeviceObjectTest, TheProfileLosesTheDeviceAtEveryNthPresent) {
  platform::GetProfile().loseDeviceEveryPresents = 3;
  D3DPRESENT_PARAMETERS pp = Windowed(16, 16);
  // One character for each Present: a dot for success, L for a loss and ? for any other result.
  // With a loss at every third call, Presents 3, 6 and 9 give the string compared below.
  std::string seen;
  for (int i = 1; i <= 9; ++i) {
    const HRESULT hr = device->Present(nullptr, nullptr, nullptr, nullptr);
    seen += hr == D3D_OK ? '.' : hr == D3DERR_DEVICELOST ? 'L' : '?';
    if (hr == D3DERR_DEVICELOST) {
      EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
      ASSERT_EQ(device->Reset(&pp), D3D_OK);
    }
  }
  EXPECT_EQ(seen, "..L..L..L");
  platform::ResetProfile();
}

// A restore makes again the surfaces it released: between the lost Present and the next one their storage
// is handed on rather than given back to the system, and a surface made on it starts cleared like any other.
TEST_F(DeviceObjectTest, SurfacesMadeAgainAfterALossStartClearedOnTheStorageOfTheReleasedOnes) {
  platform::GetProfile().loseDeviceAtPresent = 1;
  // Makes a 256 x 256 texture, notes whether its pixels read zero, then fills them so that a block
  // handed on is dirty. At 4 bytes a pixel that is 256 KiB, above the 64 KiB below which storage
  // is not kept. The address of the bits is returned to tell one block from another.
  auto make = [&](BYTE fill) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    bool cleared = true;
    for (int y = 0; y < 256; ++y) {
      BYTE* row = static_cast<BYTE*>(lr.pBits) + y * lr.Pitch;
      for (int x = 0; x < 256 * 4; ++x) cleared &= row[x] == 0;
      std::memset(row, fill, 256 * 4);
    }
    t->UnlockRect(0);
    return std::make_tuple(t, lr.pBits, cleared);
  };
  auto [before, beforeBits, beforeCleared] = make(0xAB);
  EXPECT_TRUE(beforeCleared);
  // The restore begins with this lost Present, so the release after it hands over its storage
  // while the device waits to be reset.
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  before->Release();
  D3DPRESENT_PARAMETERS pp = Windowed(16, 16);
  ASSERT_EQ(device->Reset(&pp), D3D_OK);
  auto [again, againBits, againCleared] = make(0xCD);
  // The same address shows that the block was taken back, and since it was full of 0xAB, reading
  // zero means it was cleared on the way.
  EXPECT_EQ(againBits, beforeBits);
  EXPECT_TRUE(againCleared);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  again->Release();
  // Outside a restore storage goes as before: a new surface still starts cleared.
  auto [later, laterBits, laterCleared] = make(0xEF);
  EXPECT_TRUE(laterCleared);
  later->Release();
}

// Outside a restore too, the latest storage of large surfaces that go is kept for a while: a picture load
// asks again for the sizes the one before it dropped. A surface made on it starts cleared, and what is kept
// stays a few megabytes however many surfaces go.
TEST_F(DeviceObjectTest, ASurfaceMadeAgainTakesTheLatestReleasedStorageClearedAndTheKeptStorageStaysBounded) {
  // Like the helper above, but with the side as a parameter: 512 gives blocks of about 1 MiB and
  // 1024 blocks of about 4 MiB.
  auto make = [&](UINT side, BYTE fill, bool* cleared) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device->CreateTexture(side, side, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    *cleared = true;
    for (UINT y = 0; y < side; ++y) {
      BYTE* row = static_cast<BYTE*>(lr.pBits) + y * lr.Pitch;
      for (UINT x = 0; x < side * 4; ++x) *cleared &= row[x] == 0;
      std::memset(row, fill, side * 4);
    }
    t->UnlockRect(0);
    return std::make_pair(t, lr.pBits);
  };
  bool cleared = false;
  auto [first, firstBits] = make(512, 0xAB, &cleared);
  EXPECT_TRUE(cleared);
  first->Release();
  // The kept block has to survive an ordinary Present, as the next texture of the same size is
  // expected at its address.
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  auto [again, againBits] = make(512, 0xCD, &cleared);
  EXPECT_EQ(againBits, firstBits);
  EXPECT_TRUE(cleared);

  IDirect3DSurface8* level = nullptr;
  ASSERT_EQ(again->GetSurfaceLevel(0, &level), D3D_OK);
  // A raw pointer is enough here, because the device holds the link for as long as the test uses
  // it.
  platform::d3d8::DeviceLink* link = platform::d3d8::AsSurface(level)->Link().get();
  // After the first round each texture can be served by the block the round before gave up, so it
  // has to read zero although that block was filled with 0x11.
  for (int i = 0; i < 20; ++i) {
    auto [t, bits] = make(1024, 0x11, &cleared);
    EXPECT_TRUE(cleared);
    t->Release();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }
  EXPECT_GT(link->SpareBytes(), 0u);
  // Outside a restore the link keeps at most 12 MiB, which lies under the bound checked here.
  EXPECT_LE(link->SpareBytes(), 16u * 1024 * 1024);
  level->Release();
  again->Release();
}

// A surface a little smaller than a kept block takes it, and reads all zero however the block was written
// before; one much smaller leaves the block kept.
TEST_F(DeviceObjectTest, ASomewhatSmallerSurfaceTakesALargerKeptBlockAndStartsCleared) {
  auto make = [&](UINT width, UINT height, BYTE fill, bool* cleared) {
    IDirect3DSurface8* s = nullptr;
    EXPECT_EQ(device->CreateImageSurface(width, height, D3DFMT_A8R8G8B8, &s), D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(s->LockRect(&lr, nullptr, 0), D3D_OK);
    *cleared = true;
    for (UINT y = 0; y < height; ++y) {
      BYTE* row = static_cast<BYTE*>(lr.pBits) + y * lr.Pitch;
      for (UINT x = 0; x < width * 4; ++x) *cleared &= row[x] == 0;
      std::memset(row, fill, width * 4);
    }
    s->UnlockRect();
    return s;
  };
  bool cleared = false;
  // This small surface stays alive to give access to the link. It is far below the 64 KiB minimum,
  // so its own storage does not enter the counts.
  IDirect3DSurface8* held = make(8, 8, 0x22, &cleared);
  platform::d3d8::DeviceLink* link = platform::d3d8::AsSurface(held)->Link().get();
  // Later counts are measured against this value, so anything kept before the test does not
  // disturb them.
  const size_t keptBefore = link->SpareBytes();
  make(1024, 1024, 0xAB, &cleared)->Release();
  const size_t block = link->SpareBytes() - keptBefore;
  ASSERT_GE(block, 1024u * 1024 * 4);

  make(256, 256, 0x33, &cleared)->Release();  // a quarter of the block: made on storage of its own
  // The request is for 256 * 256 * 4 + 64 = 262208 bytes, and a kept block may be at most a
  // quarter larger, 327760. The 4 MiB block is too big and stays where it is, and the new storage
  // joins it on release. The extra 64 bytes are storage beyond the pixels.
  EXPECT_EQ(link->SpareBytes(), keptBefore + block + 256u * 256 * 4 + 64);
  // About 4,000,000 bytes are needed and blocks up to about 5,000,000 would do, so the block of 4
  // MiB fits. The count falls by the whole block and not just by the part in use.
  IDirect3DSurface8* smaller = make(1000, 1000, 0x44, &cleared);
  EXPECT_TRUE(cleared);
  EXPECT_EQ(link->SpareBytes(), keptBefore + 256u * 256 * 4 + 64);
  smaller->Release();
  EXPECT_EQ(link->SpareBytes(), keptBefore + block + 256u * 256 * 4 + 64);  // given back whole
  // The block comes round a second time, now holding 0x44 from the smaller surface, and has to
  // read zero again.
  IDirect3DSurface8* again = make(1000, 1000, 0x55, &cleared);
  EXPECT_TRUE(cleared);
  again->Release();
  held->Release();
}

// Stands in for a window and keeps what the last Present handed over. The pixel is copied out
// during the call, so the test does not hold on to the frame's memory.
class RecordingTarget : public platform::PresentTarget {
 public:
  void Present(const platform::PresentFrame& frame) override {
    ++frames;
    source = frame.source;
    dest = frame.dest;
    // Finds the top left pixel of the source rectangle: whole rows by the pitch in bytes, then 4
    // bytes for each pixel to the left.
    first = *reinterpret_cast<const uint32_t*>(frame.pixels + frame.source.top * frame.pitch + frame.source.left * 4);
  }
  bool GetClientSize(int* w, int* h) override {
    *w = 40;
    *h = 30;
    return true;
  }
  int frames = 0;
  RECT source{}, dest{};
  uint32_t first = 0;
};

TEST_F(DeviceObjectTest, PresentCopiesToTheWindowTargetAndKeepsTheBackBuffer) {
  RecordingTarget target;
  // An arbitrary value that serves only as the key under which the target is registered; there is
  // no real window behind it.
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  // Has to come before CreateDevice, which asks the target for its client size to replace the 0 x
  // 0 back buffer.
  platform::RegisterPresentTarget(window, &target);
  // A 0 x 0 back buffer takes the window's client size.
  IDirect3DDevice8* windowed = nullptr;
  D3DPRESENT_PARAMETERS pp = Windowed();
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0x44, &pp, &windowed), D3D_OK);
  EXPECT_EQ(pp.BackBufferWidth, 40u);
  EXPECT_EQ(pp.BackBufferHeight, 30u);
  ASSERT_EQ(windowed->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 0, 0), D3D_OK);
  ASSERT_EQ(windowed->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(target.frames, 1);
  EXPECT_EQ(target.first, 0xFF102030u);
  EXPECT_EQ(target.dest.right, 40);
  // The copy swap effect: presenting part of the frame again shows the same pixels.
  const RECT part{4, 5, 14, 15};
  // Nothing is drawn between the two Presents, so finding the clear colour at (4, 5) shows that
  // the first one left the back buffer intact.
  ASSERT_EQ(windowed->Present(&part, &part, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(target.frames, 2);
  EXPECT_EQ(target.first, 0xFF102030u);
  EXPECT_EQ(target.source.left, 4);
  EXPECT_EQ(target.dest.bottom, 15);
  // The target is a local object, so it is taken off before it goes out of scope. The device goes
  // on presenting without it, and the frame count stays at 2.
  platform::RegisterPresentTarget(window, nullptr);
  ASSERT_EQ(windowed->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);  // memory only now
  EXPECT_EQ(target.frames, 2);
  windowed->Release();
}

TEST_F(DeviceObjectTest, DrawRefusalsAndStateLimits) {
  IDirect3DBaseTexture8* none = nullptr;
  // Stages run from 0 to 7, and the index is checked even when the texture is null.
  EXPECT_EQ(device->SetTexture(8, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->GetTexture(8, &none), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetVertexShader(0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);  // no stream
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);  // no depth buffer
  // A pointer that is not null and is never followed, so that the null below shows the failed call
  // cleared it.
  IDirect3DSurface8* depth = reinterpret_cast<IDirect3DSurface8*>(1);
  EXPECT_EQ(device->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
  EXPECT_EQ(depth, nullptr);
  // An unsupported stage operation is reported, not drawn wrongly.
  device->SetVertexShader(d3dtest::kColourFvf);
  device->SetTextureStageState(0, D3DTSS_COLOROP, 24 /* dot product */);
  d3dtest::ColourVertex q[3] = {{0, 0, 0, 1, 0}, {4, 0, 0, 1, 0}, {0, 4, 0, 1, 0}};
  // The stage setter's result is not checked; it is the draw that refuses the operation, with a
  // code of its own.
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, q, sizeof(q[0])), D3DERR_UNSUPPORTEDCOLOROPERATION);
  // A vertex buffer too short for the draw is refused.
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(40, D3DUSAGE_DYNAMIC, d3dtest::kColourFvf, D3DPOOL_DEFAULT, &vb), D3D_OK);
  // At a stride of 20 the 40 bytes hold two vertices, while one triangle needs three, 60 bytes.
  device->SetStreamSource(0, vb, 20);
  // Clears the unsupported operation set above; otherwise the draw could be refused for that and
  // not for the short buffer.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  D3DVERTEXBUFFER_DESC desc;
  vb->GetDesc(&desc);
  EXPECT_EQ(desc.Size, 40u);
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  // The stream binding holds a reference too, so it is dropped first and the Release below can
  // free the default-pool buffer.
  device->SetStreamSource(0, nullptr, 0);
  vb->Release();
}

TEST(DXGetErrorString8, NamesTheResultsTheLayerReturns) {
  // The value is 0x8876086C read as a signed 32-bit number, the same as in the real headers, so
  // callers that compare or print the number see what they expect.
  EXPECT_EQ(D3DERR_INVALIDCALL, -2005530516);
  EXPECT_STREQ(DXGetErrorString8(D3DERR_INVALIDCALL), "D3DERR_INVALIDCALL");
  EXPECT_STREQ(DXGetErrorString8(D3DERR_NOTAVAILABLE), "D3DERR_NOTAVAILABLE");
  EXPECT_STREQ(DXGetErrorString8(D3DERR_DEVICELOST), "D3DERR_DEVICELOST");
  EXPECT_STREQ(DXGetErrorString8(D3DERR_DEVICENOTRESET), "D3DERR_DEVICENOTRESET");
  EXPECT_STREQ(DXGetErrorString8(D3DERR_OUTOFVIDEOMEMORY), "D3DERR_OUTOFVIDEOMEMORY");
  EXPECT_STREQ(DXGetErrorString8(D3DXERR_INVALIDDATA), "D3DXERR_INVALIDDATA");
  EXPECT_STREQ(DXGetErrorString8(E_OUTOFMEMORY), "E_OUTOFMEMORY");
  EXPECT_STREQ(DXGetErrorString8(D3D_OK), "D3D_OK");
  // A code that is not in the table gives a fixed string and not null, so the result can be
  // printed without a check.
  EXPECT_STREQ(DXGetErrorString8(0x12345), "Unknown");
}

TEST(D3DXMath, YawPitchRollRotatesRollFirstThenPitchThenYaw) {
  D3DXMATRIX m;
  D3DXVECTOR3 v(1, 0, 0), out;
  // Roll by 90 degrees takes x to y; yaw by 90 degrees then takes y nowhere, pitch by 90 takes y to z.
  D3DXMatrixRotationYawPitchRoll(&m, 0, 0, 1.5707964f);
  D3DXVec3TransformCoord(&out, &v, &m);
  EXPECT_NEAR(out.x, 0, 1e-6);
  EXPECT_NEAR(out.y, 1, 1e-6);
  // Roll takes (1, 0, 0) to (0, 1, 0) and pitch takes that to (0, 0, 1). In the other order pitch
  // would leave x alone and roll would end at y, with z at 0.
  D3DXMatrixRotationYawPitchRoll(&m, 0, 1.5707964f, 1.5707964f);
  D3DXVec3TransformCoord(&out, &v, &m);
  EXPECT_NEAR(out.z, 1, 1e-6);
  D3DXMatrixRotationYawPitchRoll(&m, 1.5707964f, 0, 0);  // yaw: x to -z
  D3DXVec3TransformCoord(&out, &v, &m);
  EXPECT_NEAR(out.z, -1, 1e-6);
  // TransformCoord divides by w.
  D3DXMATRIX scale{};
  // An identity matrix except for w, which comes out as 2, so (4, 6, 8) becomes (2, 3, 4) after
  // the division.
  scale._11 = scale._22 = scale._33 = 1;
  scale._44 = 2;
  D3DXVECTOR3 p(4, 6, 8);
  D3DXVec3TransformCoord(&out, &p, &scale);
  EXPECT_FLOAT_EQ(out.y, 3);
}

TEST_F(DeviceObjectTest, AnOpaqueBackBufferIsOpaqueAfterADrawWhateverWroteItsAlphaBytes) {
  // A speck of a texture blown up and blended over the whole target: most pixels sample only clear texels
  // and keep their colour, but an opaque target still comes out opaque wherever the draw went, even where a
  // lock or a copy left other alpha bytes after the last clear.
  MakeDevice(64, 64, D3DFMT_X8R8G8B8);
  std::vector<uint32_t> texels(8 * 8, 0x00FFFFFFu);
  // The only opaque texel, at column 4 of row 3. Blown up eight times it covers x 32 to 39 and y
  // 24 to 31 of the target, and the pixel at (36, 28) checked below lies inside it.
  texels[3 * 8 + 4] = 0xFF806040u;
  IDirect3DTexture8* speck = MakeTexture(8, 8, D3DFMT_A8R8G8B8, texels);
  IDirect3DSurface8* image = nullptr;
  ASSERT_EQ(device->CreateImageSurface(64, 64, D3DFMT_X8R8G8B8, &image), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(image->LockRect(&lr, nullptr, 0), D3D_OK);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = 0x00112233u;
  image->UnlockRect();
  IDirect3DSurface8* bb = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  TexturedState();
  device->SetTexture(0, speck);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // With source alpha 0 the source counts for nothing and the target's colour is kept whole, so
  // over the clear texels only the alpha byte can show that the draw went there.
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  const struct {
    const char* name;
    std::function<void()> write;
    uint32_t colour;  // that of a pixel sampling only clear texels
  } kWriters[] = {
      {"nothing", [] {}, 0x203040u},
      {"a lock",
       [&] {
         // Clears byte 3 of each pixel, the alpha byte of a little-endian 32-bit value, and leaves
         // the colour as the clear set it. The copy below changes both: its image has 0 in the top
         // byte and another colour.
         ASSERT_EQ(bb->LockRect(&lr, nullptr, 0), D3D_OK);
         for (int y = 0; y < 64; ++y)
           for (int x = 0; x < 64; ++x) static_cast<uint8_t*>(lr.pBits)[y * lr.Pitch + 4 * x + 3] = 0;
         bb->UnlockRect();
       },
       0x203040u},
      {"a copy", [&] { ASSERT_EQ(device->CopyRects(image, nullptr, 0, bb, nullptr), D3D_OK); }, 0x112233u},
  };
  for (const auto& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    // The clear comes before the writer, since it sets the alpha bytes to 0xFF and would undo what
    // the writer leaves.
    Clear(0xFF203040u);
    writer.write();
    ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 63.5f, 63.5f), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBack();
    int notOpaque = 0;
    for (uint32_t p : pixels) notOpaque += (p >> 24) != 0xFF;
    EXPECT_EQ(notOpaque, 0);
    EXPECT_EQ(pixels[0], 0xFF000000u | writer.colour);
    EXPECT_EQ(pixels[28 * 64 + 36], 0xFF806040u);  // the speck
  }
  device->SetTexture(0, nullptr);
  speck->Release();
  image->Release();
  bb->Release();
}

TEST_F(DeviceObjectTest, TextureWrittenOnAnotherThreadWhileTheDeviceDraws) {
  // The movie thread locks and writes its texture while the application thread draws another one,
  // large enough that the draw is spread over the worker threads.
  MakeDevice(256, 256);
  IDirect3DTexture8* drawn = MakeTexture(256, 256, D3DFMT_A8R8G8B8, std::vector<uint32_t>(256 * 256, 0xFF336699));
  IDirect3DTexture8* movie = nullptr;
  ASSERT_EQ(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &movie), D3D_OK);
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  std::thread writer([&] {
    // Runs until told to stop, but for at least 20 writes, so the writer gets its share even if
    // the draws finish first. A refused lock is tried again with the next frame number.
    for (uint32_t frame = 0; !stop || writes < 20; ++frame) {
      D3DLOCKED_RECT lr;
      if (movie->LockRect(0, &lr, nullptr, 0) != D3D_OK) continue;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = 0xFF000000u | frame;
      movie->UnlockRect(0);
      ++writes;
    }
  });
  TexturedState();
  device->SetTexture(0, drawn);
  for (int i = 0; i < 50; ++i) {
    Clear(0);
    // The vertex colour alternates, so two rounds in a row differ. The last round, i = 49, uses
    // full white, which leaves the texture's colour unchanged for the exact comparison below.
    ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 255.5f, 255.5f, 1, 1, i % 2 ? 0xFFFFFFFF : 0xFEFFFFFF), D3D_OK);
  }
  stop = true;
  // Waiting for the thread makes sure its last frame is finished and unlocked before the texture
  // is read here.
  writer.join();
  EXPECT_EQ(At(10, 10), 0xFF336699u);
  EXPECT_EQ(At(200, 250), 0xFF336699u);
  // The movie texture holds one whole frame.
  D3DLOCKED_RECT lr;
  ASSERT_EQ(movie->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  const uint32_t first = static_cast<uint32_t*>(lr.pBits)[0];
  // The writer fills a frame with one value from the first row to the last, so equal first and
  // last pixels mean the final frame was written through to the end.
  EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[63 * lr.Pitch / 4 + 63], first);
  movie->UnlockRect(0);
  device->SetTexture(0, nullptr);
  drawn->Release();
  movie->Release();
}

}  // namespace
