/*
 * Checks the Direct3D 8 device wrapper against a platform layer the tests can steer: it sets
 * display properties, makes chosen calls fail and reports the device as lost. Most tests make a
 * device, provoke a situation, then compare up to four things: the wrapper's cached values, the
 * state read back, the recorded call texts and the captured log lines. The loss tests add journal
 * resources, which show when the registry releases, restores or finalizes what is registered.
 * Order matters throughout: recording and log capture begin after the device is made, so that its
 * construction stays out of the expected lists.
 */
#include "graphics/graphics3d/d3d_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cmath>
#include <numbers>
#include <tuple>

#include "base/testing/log_capture.h"
#include "graphics/graphics3d/d3d_pixel_shader.h"
#include "graphics/graphics3d/d3d_vertex_buffer.h"
#include "graphics/graphics3d/d3d_vertex_shader.h"
#include "graphics/graphics3d/restore3d_resource_manager.h"
#include "graphics/graphics3d/testing/graphics3d_fixture.h"

namespace graphics3dtest {
namespace {

using DeviceTest = Graphics3DTest;

// Notes the order of the registry's calls into one shared journal.
class JournalResource : public g3d::IRestore3DResource {
 public:
  // Registration lasts exactly as long as the object. The journal is held by reference, so it has
  // to be declared before the resources that write to it; locals are destroyed in reverse order,
  // and the journal then outlives them.
  JournalResource(std::vector<std::string>& journal, const char* name) : m_Journal(journal), m_Name(name) {
    Register();
  }
  ~JournalResource() override { Unregister(); }
  // Entries are the name plus the event, so resource "a" gives "a.release". Several resources can
  // share one journal and their relative order stays visible.
  void ReleaseResource() override { m_Journal.push_back(m_Name + ".release"); }
  void RestoreResource() override { m_Journal.push_back(m_Name + ".restore"); }
  void FinalizeResource() override { m_Journal.push_back(m_Name + ".finalize"); }

 private:
  std::vector<std::string>& m_Journal;
  std::string m_Name;
};

// Callers pass sizeof minus one as the length, which leaves out the terminating null that the
// array also holds.
constexpr char kPixelText[] = "ps.1.1\nmov r0, v0\n";

// Direct3D passes float render states as the raw bits of a DWORD. Copying the bytes reinterprets
// them without a numeric conversion: 0x3F800000 becomes 1.0f, whereas a cast would give
// 1065353216.0f.
float FloatOf(DWORD bits) {
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

TEST_F(DeviceTest, ConstructionRecordsTheClientSizeAndAppliesTheDefaultState) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  int w = 0, h = 0;
  device->GetScreenSize(w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(device->GetBackBufferFormat(), D3DFMT_X8R8G8B8);
  EXPECT_FALSE(device->IsUseZBuffer());
  const g3d::CD3DViewport viewport = device->GetViewport();
  EXPECT_EQ(viewport.Width, 800u);
  EXPECT_EQ(viewport.Height, 600u);

  // Read back after construction alone, with no explicit SetDefaultState call, so these values
  // prove that making the device already applies the defaults.
  const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
      {D3DRS_ZENABLE, FALSE},          {D3DRS_ZWRITEENABLE, FALSE},     {D3DRS_STENCILENABLE, FALSE},
      {D3DRS_DITHERENABLE, FALSE},     {D3DRS_SPECULARENABLE, FALSE},   {D3DRS_EDGEANTIALIAS, FALSE},
      {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}, {D3DRS_FILLMODE, D3DFILL_SOLID}, {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_SRCBLEND, D3DBLEND_ONE},  {D3DRS_DESTBLEND, D3DBLEND_ZERO},
      {D3DRS_ALPHATESTENABLE, FALSE},  {D3DRS_ALPHAREF, 0},             {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
      {D3DRS_LIGHTING, FALSE},         {D3DRS_AMBIENT, 0},              {D3DRS_FOGENABLE, FALSE},
      {D3DRS_FOGCOLOR, 0xFF000000},    {D3DRS_RANGEFOGENABLE, FALSE},
  };
  for (const auto& [state, value] : states) EXPECT_EQ(RenderState(device, state), value) << "state " << state;
  // The fog distances are kept out of the table because they are floats stored as bits and need
  // FloatOf before they can be compared.
  EXPECT_EQ(FloatOf(RenderState(device, D3DRS_FOGSTART)), 0.0f);
  EXPECT_EQ(FloatOf(RenderState(device, D3DRS_FOGEND)), 1.0f);
  // Stages 0 to 7 are the ones the wrapper accepts; stage 8 is refused in a later test.
  for (DWORD stage = 0; stage < 8; ++stage) {
    EXPECT_EQ(StageState(device, stage, D3DTSS_ADDRESSU), D3DTADDRESS_CLAMP);
    EXPECT_EQ(StageState(device, stage, D3DTSS_ADDRESSV), D3DTADDRESS_CLAMP);
    EXPECT_EQ(StageState(device, stage, D3DTSS_MINFILTER), D3DTEXF_POINT);
    EXPECT_EQ(StageState(device, stage, D3DTSS_MAGFILTER), D3DTEXF_POINT);
    EXPECT_EQ(StageState(device, stage, D3DTSS_COLOROP), D3DTOP_DISABLE);
    EXPECT_EQ(StageState(device, stage, D3DTSS_ALPHAARG2), D3DTA_CURRENT);
  }
  // The projection's x scale is cot(fov/2) times width over height, by design.
  D3DMATRIX projection;
  device->GetDirect3DDevice()->GetTransform(D3DTS_PROJECTION, &projection);
  // The angle pi/8 is half of a 45 degree field of view, so the expected value is about 2.4142 *
  // 800 / 600 = 3.219.
  EXPECT_NEAR(projection._11, (1.0f / std::tan(std::numbers::pi_v<float> / 8)) * 800.0f / 600.0f, 1e-4f);
  // For a left-handed perspective matrix this element is -near * far / (far - near). With near 100
  // and far 1000 that is -100000 / 900, about -111.1.
  EXPECT_NEAR(projection._43, -100.0f * 1000.0f / 900.0f, 1e-3f);
}

// Vertical sync only on a 60 Hz display with at least 80 MiB of texture memory on Vista or newer.
TEST_F(DeviceTest, VerticalSyncNeedsSixtyHertzEightyMegabytesAndVista) {
  struct Case {
    uint32_t hz;
    uint64_t memory;
    uint32_t os;
    bool vsync;
  };
  // 0x5000000 is 83886080 bytes, exactly 80 MiB, and 0x8000000 is 128 MiB. The rows sit on both
  // sides of each limit: one byte less memory fails, 59 Hz and 75 Hz both fail, so the rate must
  // match and not merely reach 60, and version code 10 fails where 11 passes.
  const Case cases[] = {
      {60, 0x5000000, 11, true},  {60, 0x5000000 - 1, 11, false}, {59, 0x5000000, 11, false},
      {75, 0x8000000, 12, false}, {60, 0x8000000, 10, false},     {60, 0x8000000, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hz << " Hz, " << c.memory << " bytes, OS " << c.os);
    // The profile has to be in place before MakeDevice, since the expected answer belongs to the
    // device created under it.
    platform::GetProfile().refreshHz = c.hz;
    platform::GetProfile().textureMemoryBytes = c.memory;
    platform::GetProfile().windowsVersionCode = c.os;
    g3d::CD3DDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->IsVSyncPresent(), c.vsync);
    // Ends this window's device, so that the next case builds a new one under its own profile.
    g3d::CDirect3D8Manager::GetInstance().Finalize(kWindow);
  }
}

TEST_F(DeviceTest, DefaultStateIsSentInItsOrder) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  // Recording starts on a finished device, so the list below holds the calls of one explicit
  // SetDefaultState and none from construction.
  platform::RecordingDevice* recorder = Record(device);
  ASSERT_TRUE(device->SetDefaultState());
  // The numbers are the Direct3D 8 enum values as the recorder prints them in decimal. State 22 is
  // the cull mode and 3 is counter-clockwise; transforms 2 and 3 are view and projection;
  // 4278190080 is 0xFF000000, opaque black. A change in the order of the setters breaks this test
  // even when the final state is the same.
  std::vector<std::string> expected = {
      "SetRenderState(7, 0)", "SetRenderState(14, 0)", "SetRenderState(52, 0)",
      "Clear(0, null, 1, 4278190080, 0, 0)",  // no depth buffer: no depth clear
      "SetStreamSource(0, null, 0)",          // vertex shader 0 is not sent
      "SetRenderState(26, 0)", "SetRenderState(29, 0)", "SetRenderState(40, 0)",
      "SetRenderState(9, 2)", "SetRenderState(8, 3)", "SetRenderState(22, 3)",
      "SetTransform(2, ptr)", "SetTransform(3, ptr)",  // no depth function without a depth buffer
      "SetRenderState(27, 0)", "SetRenderState(19, 2)", "SetRenderState(20, 1)",
      "SetRenderState(15, 0)", "SetRenderState(24, 0)", "SetRenderState(25, 8)",
      "SetPixelShader(0)", "SetRenderState(137, 0)", "SetRenderState(139, 0)",
      "SetMaterial(ptr)"};
  for (int stage = 0; stage < 8; ++stage) {
    const std::string s = std::to_string(stage);
    // Each suffix is a stage state and its value: addressing (13, 14) set to clamp, the min filter
    // (17) before the mag filter (16), both point, then the colour operation with its two
    // arguments and the alpha operation with its two.
    for (const char* rest : {", 13, 3)", ", 14, 3)", ", 17, 1)", ", 16, 1)", ", 1, 1)", ", 2, 2)", ", 3, 1)",
                             ", 4, 1)", ", 5, 2)", ", 6, 1)"}) {
      // The texture is cleared once per stage, just before that stage's first state. A stage thus
      // adds 11 calls, and the eight stages add 88.
      if (std::string(rest) == ", 13, 3)") expected.push_back("SetTexture(" + s + ", null)");
      expected.push_back("SetTextureStageState(" + s + rest);
    }
  }
  // Fog comes last. 1065353216 is the bit pattern of 1.0f, the fog end, and the fog start is 0
  // because 0.0f has all bits clear.
  for (const char* fog : {"SetRenderState(28, 0)", "SetRenderState(34, 4278190080)", "SetRenderState(36, 0)",
                          "SetRenderState(37, 1065353216)", "SetRenderState(48, 0)"})
    expected.push_back(fog);
  EXPECT_EQ(CallsOf(recorder), expected);
}

TEST_F(DeviceTest, SettersSendEveryCallAndStopAtTheFirstFailureOfAPair) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  platform::RecordingDevice* recorder = Record(device);
  enginetest::LogCapture log;

  // The same state twice is sent twice, whatever the cache holds.
  EXPECT_TRUE(device->SetRenderState(D3DCULL_NONE));
  EXPECT_TRUE(device->SetRenderState(D3DCULL_NONE));
  EXPECT_EQ(CallsOf(recorder), (std::vector<std::string>{"SetRenderState(22, 1)", "SetRenderState(22, 1)"}));
  // The overload that takes a cull mode writes state 22, and the getter without arguments returns
  // the cached cull mode.
  EXPECT_EQ(device->GetRenderState(), D3DCULL_NONE);

  // Failures are matched by the start of the printed call, so "SetRenderState(22," hits the cull
  // mode alone. The last argument limits the failure to one call.
  recorder->FailCalls("SetRenderState(22,", D3DERR_INVALIDCALL, 1);
  EXPECT_FALSE(device->SetRenderState(D3DCULL_CW));
  EXPECT_EQ(device->GetRenderState(), D3DCULL_NONE);  // the cache keeps the last value that was sent
  EXPECT_EQ(log.Lines(), std::vector<std::string>{
                             "CD3DDevice::SetRenderState() SetRenderState(D3DRS_CULLMODE)に失敗[APIReturnValue:D3DERR_INVALIDCALL]"});

  log.Clear();
  recorder->ClearCalls();
  // State 20 is the destination blend, the second call of the pair, so the source blend has
  // already gone through when the failure comes.
  recorder->FailCalls("SetRenderState(20,", D3DERR_INVALIDCALL, 1);
  EXPECT_FALSE(device->SetAlphaBlendMode(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(log.Lines(), std::vector<std::string>{
                             "CD3DDevice::SetAlphaBlendMode() SetRenderState(D3DRS_DESTBLEND)に失敗[APIReturnValue:D3DERR_INVALIDCALL]"});
  // There is no rollback: the source factor keeps its new value while the destination stays at its
  // default. After a false result the caller cannot assume that the old pair is still in force.
  EXPECT_EQ(RenderState(device, D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);
  EXPECT_EQ(RenderState(device, D3DRS_DESTBLEND), D3DBLEND_ZERO);

  // A three-state setter stops at the first failure.
  recorder->ClearCalls();
  // Matches stage 2 and state 2, the first colour argument, which the setter sends after the
  // colour operation.
  recorder->FailCalls("SetTextureStageState(2, 2,", D3DERR_INVALIDCALL, 1);
  EXPECT_FALSE(device->SetTextureColorBlendMode(2, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE));
  // The failed call is recorded too, so the list ends with it. The second colour argument (state
  // 3) is absent because the setter returned before sending it.
  EXPECT_EQ(CallsOf(recorder),
            (std::vector<std::string>{"SetTextureStageState(2, 1, 4)", "SetTextureStageState(2, 2, 2)"}));

  // State 27 is alpha blending. The single failure is used up by the first attempt, so the repeat
  // succeeds; the cached flag follows the successful call and not the request.
  recorder->FailCalls("SetRenderState(27,", D3DERR_INVALIDCALL, 1);
  EXPECT_FALSE(device->EnableAlphaBlend(true));
  EXPECT_FALSE(device->IsAlphaBlendEnabled());
  EXPECT_TRUE(device->EnableAlphaBlend(true));
  EXPECT_TRUE(device->IsAlphaBlendEnabled());
}

// A few lines name another class than the device: they are printed as they always were.
TEST_F(DeviceTest, FailedCallsLogTheirPrintedClassAndCall) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  platform::RecordingDevice* recorder = Record(device);
  // Each call fails once. The opening bracket belongs to the prefix: without it "SetPixelShader"
  // would also match "SetPixelShaderConstant" and the failures would be spent on the wrong calls.
  for (const char* prefix : {"SetPixelShader(", "SetPixelShaderConstant(", "SetVertexShaderConstant(", "SetTexture(",
                             "BeginScene(", "Present(", "SetTransform(", "CreateTexture(", "LightEnable("})
    recorder->FailCalls(prefix, D3DERR_INVALIDCALL, 1);
  enginetest::LogCapture log;
  const float constant[4] = {};
  EXPECT_FALSE(device->SetPixelShader(0));
  EXPECT_FALSE(device->SetPixelShaderConstant(0, constant, 1));
  EXPECT_FALSE(device->SetVertexShaderConstant(0, constant, 1));
  EXPECT_FALSE(device->SetTexture(1, nullptr));
  EXPECT_FALSE(device->BeginScene());
  // The scene flag is raised only when BeginScene succeeds, so a failed begin leaves no scene
  // open.
  EXPECT_FALSE(device->IsInScene());
  EXPECT_FALSE(device->Present());
  // The look-at setter passes through the view transform setter, which is why the log names
  // SetViewTransform.
  EXPECT_FALSE(device->SetViewLookAt(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 1, 0)));
  EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false, false), nullptr);
  EXPECT_FALSE(device->EnableLightObject(0, true));
  const std::string tail = "に失敗[APIReturnValue:D3DERR_INVALIDCALL]";
  // The whole list is compared, so each failure must give exactly one line, in the order of the
  // calls above. The texts are part of the contract, down to the class names.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "CD3DTexture::SetPixelShader() SetPixelShader()" + tail,
                             "CD3DTexture::SetPixelShaderConstant() SetPixelShaderConstant()" + tail,
                             "CD3DTexture::SetVertexShaderConstant() SetVertexShaderConstant()" + tail,
                             "D3DDevice::SetTexture() SetTexture()" + tail,
                             "CD3DDevice::BeginScene() BeginScene()" + tail,
                             "CD3DDevice::Present() Present()" + tail,
                             "CD3DDevice::SetViewTransform() SetTransform()" + tail,
                             "CD3DDevice::CreateTexture() CreateTexture()" + tail,
                             "CD3DDevice::EnableLightObject() LightEnable()" + tail,
                         }));
}

// Covers the throttling of the log when creation keeps failing: the first failure is told in full,
// identical repeats are counted silently, and the next success reports the count if there was more
// than one.
TEST_F(DeviceTest, ACreationFailingFrameAfterFrameIsToldOnceWithItsCount) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  enginetest::LogCapture log;
  // This failure stays in force until ClearFailures, unlike the counted failures of the recorder.
  platform::InjectFailure("CreateDevice");
  EXPECT_FALSE(device->RecreateDevice(0, 0));
  const std::vector<std::string> first = log.Lines();
  ASSERT_FALSE(first.empty());
  // The last line of the first report says that Direct3D cannot be used from here on.
  EXPECT_NE(first.back().find("以降Direct3Dを使用することができません"), std::string::npos) << first.back();
  for (int frame = 0; frame < 50; ++frame) EXPECT_FALSE(device->RecreateDevice(0, 0));
  EXPECT_EQ(log.Lines(), first) << "a retry that fails as the one before adds no line";
  platform::ClearFailures();
  EXPECT_TRUE(device->RecreateDevice(0, 0));
  std::vector<std::string> expected = first;
  // The count includes the first, fully logged failure: 1 + 50 silent retries = 51. The line
  // appears on the success that ends the run, not during it.
  expected.push_back("CD3DDevice::CreateDevice() 作成の失敗が 51 回続きました");
  EXPECT_EQ(log.Lines(), expected);
  // A new run of failures is told in full again.
  platform::InjectFailure("CreateDevice");
  EXPECT_FALSE(device->RecreateDevice(0, 0));
  // The success reset the comparison, so the same failure is logged again with as many lines as
  // the first time, even though its text is not new.
  EXPECT_EQ(log.Lines().size(), expected.size() + first.size());
  platform::ClearFailures();
  EXPECT_TRUE(device->RecreateDevice(0, 0));
  EXPECT_EQ(log.Lines().size(), expected.size() + first.size()) << "one failure alone has no count";
}

TEST_F(DeviceTest, RefusedCallsMakeNoDirect3DCallAndNoLogLine) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  platform::RecordingDevice* recorder = Record(device);
  enginetest::LogCapture log;

  // Stages run from 0 to 7, so 8 is the first index out of range. The setters return false for it
  // and the getter returns null.
  EXPECT_FALSE(device->SetTexture(8, nullptr));
  EXPECT_EQ(device->GetTexture(8), nullptr);
  EXPECT_FALSE(device->SetTextureFilter(8, D3DTEXF_LINEAR, D3DTEXF_LINEAR));
  // Zero is a special case: the call reports success yet sends nothing, which also explains why no
  // vertex shader call appears in the default state's list.
  EXPECT_TRUE(device->SetVertexShader(0));
  EXPECT_EQ(device->GetVertexShader(), 0u);
  EXPECT_FALSE(device->ClearZBuffer(1.0f));
  EXPECT_FALSE(device->SetZBufferFunc(D3DCMP_LESS));
  EXPECT_FALSE(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 0));  // no stream-0 buffer bound
  // One check covers the whole block above, so a single call that slipped through in any of these
  // lines would show here.
  EXPECT_TRUE(CallsOf(recorder).empty());
  EXPECT_TRUE(device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE));
  EXPECT_EQ(device->GetVertexShader(), static_cast<DWORD>(D3DFVF_XYZRHW | D3DFVF_DIFFUSE));

  // No depth buffer: the depth operations are no-ops, and enabling depth sends false for both states.
  EXPECT_EQ(device->GetRenderZBufferSurface(), nullptr);
  EXPECT_EQ(device->CreateStencilSurface(16, 16, D3DFMT_D16), nullptr);
  // The result is true although depth stays off. Callers that need to know whether depth is really
  // in use have to ask IsZBufferEnabled.
  EXPECT_TRUE(device->EnableZBuffer(true, true));
  EXPECT_EQ(RenderState(device, D3DRS_ZENABLE), FALSE);
  EXPECT_EQ(RenderState(device, D3DRS_ZWRITEENABLE), FALSE);
  EXPECT_FALSE(device->IsZBufferEnabled());

  // A lost device refuses everything silently.
  platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
  // The accepted vertex shader and the two depth states were recorded above; without clearing them
  // the empty check below could not hold.
  recorder->ClearCalls();
  EXPECT_TRUE(device->IsDeviceLost());
  EXPECT_FALSE(device->ClearTarget(0xFF000000));
  EXPECT_FALSE(device->EnableLight(true));
  EXPECT_FALSE(device->BeginScene());
  EXPECT_TRUE(CallsOf(recorder).empty());
  // The capture was never cleared, so this covers the refusals at the start of the test as well as
  // those of the lost device.
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(DeviceTest, SceneFlagAndLights) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->BeginScene());
  EXPECT_TRUE(device->IsInScene());
  EXPECT_TRUE(device->EndScene());
  EXPECT_FALSE(device->IsInScene());
  EXPECT_TRUE(device->Present());

  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_POINT;
  ASSERT_TRUE(device->SetLight(3, &light));
  // Starts as TRUE so that the check below passes only if the query really wrote FALSE into it.
  BOOL enabled = TRUE;
  device->GetDirect3DDevice()->GetLightEnable(3, &enabled);
  EXPECT_FALSE(enabled);  // a light that was set stays off until enabled
  ASSERT_TRUE(device->EnableLightObject(3, true));
  device->GetDirect3DDevice()->GetLightEnable(3, &enabled);
  EXPECT_TRUE(enabled);
  // The default state removes and disables every kept light.
  device->SetDefaultState();
  device->GetDirect3DDevice()->GetLightEnable(3, &enabled);
  EXPECT_FALSE(enabled);
}

// A loss end to end: every registered resource is released before the reset and rebuilt after it, and the
// reset works only because no default-pool resource is left alive.
TEST_F(DeviceTest, RestoreReleasesEveryResourceResetsAndRebuildsThem) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  std::vector<std::string> journal;
  // Registration order is a, then b, and the journal below expects both release and restore to run
  // in that same order.
  JournalResource a(journal, "a"), b(journal, "b");
  g3d::CD3DVertexBuffer buffer;
  // The stride of 20 bytes is four floats for XYZRHW plus one DWORD for the diffuse colour. The
  // default pool matters here: Direct3D 8 refuses a Reset while such a resource is alive, so the
  // buffer has to take part in the release.
  ASSERT_TRUE(buffer.Create(20, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 4, D3DPOOL_DEFAULT, true, false));
  // Bound on purpose, as is the pixel shader below, so that the end of the test can show both
  // bindings being dropped.
  ASSERT_TRUE(device->SetVertexBuffer(&buffer));
  g3d::CD3DPixelShader pixelShader;
  ASSERT_TRUE(pixelShader.CreateShader(kPixelText, sizeof(kPixelText) - 1));
  ASSERT_TRUE(device->SetPixelShader(pixelShader.GetHandle()));
  const DWORD oldShader = pixelShader.GetHandle();

  platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
  ASSERT_TRUE(device->IsDeviceLost());
  enginetest::LogCapture log;
  ASSERT_TRUE(device->RestoreDevice());
  EXPECT_FALSE(device->IsDeviceLost());
  // The message indexes the first line only when the expectation fails, and then the list is not
  // empty.
  EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0];  // Reset was accepted the first time
  EXPECT_EQ(journal, (std::vector<std::string>{"a.release", "b.release", "a.restore", "b.restore"}));

  // The wrapper object survives the loss and makes a new Direct3D buffer from the parameters it
  // was created with, so pointers to the wrapper stay valid while the raw buffer pointer must be
  // fetched again.
  ASSERT_NE(buffer.GetD3DVertexBuffer(), nullptr);
  EXPECT_EQ(buffer.GetStride(), 20);
  EXPECT_EQ(buffer.GetCount(), 4);
  EXPECT_EQ(buffer.GetFVF(), static_cast<DWORD>(D3DFVF_XYZRHW | D3DFVF_DIFFUSE));
  EXPECT_EQ(buffer.GetUsage(), static_cast<DWORD>(D3DUSAGE_DYNAMIC));
  EXPECT_EQ(buffer.GetPool(), D3DPOOL_DEFAULT);
  EXPECT_NE(pixelShader.GetHandle(), 0u);
  // The shader released while the device was lost is gone from the device, not leaked beside the new one.
  EXPECT_NE(pixelShader.GetHandle(), oldShader);
  EXPECT_EQ(device->GetDirect3DDevice()->DeletePixelShader(oldShader), D3DERR_INVALIDCALL);
  // The cache agrees with the device: the buffer was unbound on release and the shader reset to none.
  EXPECT_EQ(device->GetVertexBuffer(), nullptr);
  // Restoring rebuilds the objects but does not bind them again. Code that draws after a restore
  // has to set its buffer and shader anew.
  EXPECT_EQ(device->GetPixelShader(), 0u);
}

TEST_F(DeviceTest, AResourceThatIsNotReleasedMakesTheResetFail) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CD3DVertexBuffer stray;
  // Opts the buffer out of the automatic release and restore before it is created, so it is still
  // alive when Reset is tried.
  stray.SetAutoRestore(false);
  ASSERT_TRUE(stray.Create(20, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 4, D3DPOOL_DEFAULT, false, true));

  platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
  enginetest::LogCapture log;
  // Reset is refused; the device is then made anew through the creation attempts.
  EXPECT_TRUE(device->RestoreDevice());
  // The refused Reset is logged once, yet RestoreDevice still returns true because the fallback to
  // a new device worked. Success alone therefore does not tell a caller which of the two ways was
  // taken.
  EXPECT_EQ(log.Count("CD3DDevice::ResetDevice() Reset()に失敗[APIReturnValue:D3DERR_INVALIDCALL]"), 1u);
  stray.Release();
}

// A restore that fails (device not yet resettable) releases the resources once; the next one restores them
// once, and the default state then reaches the device and the cache alike.
TEST_F(DeviceTest, FailedRestoreThenSuccessfulRestoreLeavesCacheAndDeviceAgreeing) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  std::vector<std::string> journal;
  JournalResource a(journal, "a");
  // Both values differ from the defaults (blending off, clamped addressing), so the checks at the
  // end can tell a state that was really reapplied from one that was never touched.
  ASSERT_TRUE(device->EnableAlphaBlend(true));
  ASSERT_TRUE(device->SetTextureAddressMode(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP));

  // D3DERR_DEVICELOST means that the device cannot be reset yet; D3DERR_DEVICENOTRESET, forced
  // further down, means that a reset may now be tried.
  platform::ForceCooperativeLevel(D3DERR_DEVICELOST);
  EXPECT_FALSE(device->RestoreDevice());
  EXPECT_TRUE(device->IsDeviceLost());
  EXPECT_FALSE(device->RestoreDevice());  // still not resettable: nothing is released twice
  platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
  EXPECT_TRUE(device->IsDeviceLost());
  ASSERT_TRUE(device->RestoreDevice());
  EXPECT_FALSE(device->IsDeviceLost());
  // Three restore attempts leave one release and one restore. The released condition is remembered
  // between attempts, so resources need not cope with a second release in a row.
  EXPECT_EQ(journal, (std::vector<std::string>{"a.release", "a.restore"}));

  EXPECT_FALSE(device->IsAlphaBlendEnabled());
  EXPECT_EQ(RenderState(device, D3DRS_ALPHABLENDENABLE), FALSE);
  // Compares the state read back with the cached cull mode instead of a constant, so it fails
  // whenever the two drift apart.
  EXPECT_EQ(RenderState(device, D3DRS_CULLMODE), static_cast<DWORD>(device->GetRenderState()));
  EXPECT_EQ(StageState(device, 0, D3DTSS_ADDRESSU), D3DTADDRESS_CLAMP);
  EXPECT_EQ(StageState(device, 0, D3DTSS_COLOROP), D3DTOP_DISABLE);
}

TEST_F(DeviceTest, InactiveWindowRefusesTheResetButTheResourcesAreReleased) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  std::vector<std::string> journal;
  JournalResource a(journal, "a");
  // The fixture's flag makes the window count as inactive, which blocks the reset although the
  // cooperative level would permit it.
  m_Active = false;
  platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
  IDirect3DDevice8* d3dDevice = device->GetDirect3DDevice();
  EXPECT_FALSE(device->ResetDevice(0, 0));
  // The refusal leaves the existing Direct3D device in place; it does not fall back to creating a
  // new one.
  EXPECT_EQ(device->GetDirect3DDevice(), d3dDevice);
  EXPECT_FALSE(device->RestoreDevice());
  // The journal now shows the release, made before the reset was refused. Resources stay released,
  // and the device counts as lost, until a later attempt succeeds.
  EXPECT_EQ(journal, std::vector<std::string>{"a.release"});
  EXPECT_TRUE(device->IsDeviceLost());

  m_Active = true;
  ASSERT_TRUE(device->RestoreDevice());
  // The second attempt goes on from the released condition: it adds the restore without releasing
  // again.
  EXPECT_EQ(journal, (std::vector<std::string>{"a.release", "a.restore"}));
}

TEST_F(DeviceTest, DestroyingTheDeviceFinalisesTheWindowsResources) {
  ASSERT_NE(MakeDevice(), nullptr);
  std::vector<std::string> journal;
  JournalResource a(journal, "a");
  // Finalizing the window's device sends the resource a finalize alone, with no release before it.
  // Cleanup needed at shutdown must therefore not rely on ReleaseResource having run. The resource
  // object itself is still alive here and unregisters later, in its destructor.
  g3d::CDirect3D8Manager::GetInstance().Finalize(kWindow);
  EXPECT_EQ(journal, std::vector<std::string>{"a.finalize"});
}

}  // namespace
}  // namespace graphics3dtest
