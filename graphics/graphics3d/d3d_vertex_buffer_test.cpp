#include "graphics/graphics3d/d3d_vertex_buffer.h"

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "graphics/graphics3d/d3d_pixel_shader.h"
#include "graphics/graphics3d/d3d_vertex_shader.h"
#include "graphics/graphics3d/format_bit_count.h"
#include "graphics/graphics3d/testing/graphics3d_fixture.h"

namespace graphics3dtest {
namespace {

using DeviceResourceTest = Graphics3DTest;

constexpr char kPixelShader[] = "ps.1.1\nmov r0, v0\n";
constexpr char kVertexShader[] = "vs.1.0\nmov oPos, v0\nmov oD0, v1\n";
const DWORD kDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_REG(1, D3DVSDT_D3DCOLOR),
                              D3DVSD_END(), 0x12345678};

TEST_F(DeviceResourceTest, VertexBufferUsageLockingAndRelease) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CD3DVertexBuffer buffer;
  EXPECT_FALSE(buffer.Lock());  // nothing to lock yet
  ASSERT_TRUE(buffer.Create(28, 0x144, 6, D3DPOOL_MANAGED, false, true));
  EXPECT_EQ(buffer.GetUsage(), static_cast<DWORD>(D3DUSAGE_WRITEONLY));
  D3DVERTEXBUFFER_DESC desc{};
  buffer.GetD3DVertexBuffer()->GetDesc(&desc);
  EXPECT_EQ(desc.Size, 28u * 6);
  EXPECT_EQ(desc.FVF, 0x144u);

  ASSERT_TRUE(buffer.Lock());
  EXPECT_NE(buffer.GetData(), nullptr);
  EXPECT_FALSE(buffer.Lock());
  buffer.Unlock();
  EXPECT_EQ(buffer.GetData(), nullptr);

  ASSERT_TRUE(device->SetVertexBuffer(&buffer));
  ASSERT_TRUE(device->SetVertexShader(0x144));
  EXPECT_TRUE(device->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 0));
  buffer.Release();  // unbinds itself from stream 0
  EXPECT_EQ(device->GetVertexBuffer(), nullptr);
  IDirect3DVertexBuffer8* bound = reinterpret_cast<IDirect3DVertexBuffer8*>(1);
  UINT stride = 1;
  device->GetDirect3DDevice()->GetStreamSource(0, &bound, &stride);
  EXPECT_EQ(bound, nullptr);

  ASSERT_TRUE(buffer.Create(20, 0x44, 3, D3DPOOL_DEFAULT, true, true));
  EXPECT_EQ(buffer.GetUsage(), static_cast<DWORD>(D3DUSAGE_DYNAMIC));
}

TEST_F(DeviceResourceTest, ShadersAssembleBindAndUnbindOnRelease) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CD3DPixelShader pixel;
  ASSERT_TRUE(pixel.CreateShader(kPixelShader, sizeof(kPixelShader) - 1));
  ASSERT_TRUE(device->SetPixelShader(pixel.GetHandle()));
  pixel.Release();
  EXPECT_EQ(pixel.GetHandle(), 0u);
  EXPECT_EQ(device->GetPixelShader(), 0u);

  g3d::CD3DVertexShader vertex;
  ASSERT_TRUE(vertex.CreateShader(kDeclaration, kVertexShader, sizeof(kVertexShader) - 1));
  ASSERT_TRUE(device->SetVertexShader(vertex.GetHandle()));
  EXPECT_EQ(device->GetVertexShader(), vertex.GetHandle());
  vertex.Release();
  EXPECT_EQ(device->GetVertexShader(), 0u);

  enginetest::LogCapture log;
  EXPECT_FALSE(pixel.CreateShader("ps.1.1\nbogus r0\n", 16));
  EXPECT_FALSE(vertex.CreateShader(kDeclaration, "not a shader", 12));
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{
                "CD3DPixelShader::CreateShader() D3DXAssembleShader()に失敗[APIReturnValue:D3DXERR_INVALIDDATA]",
                "CD3DVertexShader::CreateShader() D3DXAssembleShader()に失敗[APIReturnValue:D3DXERR_INVALIDDATA]"}));
}

// The saved text must outlive the Release at the start of CreateShader, and nothing is left saved after.
TEST_F(DeviceResourceTest, ShadersAreAssembledAgainAfterADeviceReset) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CD3DPixelShader pixel;
  g3d::CD3DVertexShader vertex;
  g3d::CD3DPixelShader never;  // never created: nothing to restore
  ASSERT_TRUE(pixel.CreateShader(kPixelShader, sizeof(kPixelShader) - 1));
  ASSERT_TRUE(vertex.CreateShader(kDeclaration, kVertexShader, sizeof(kVertexShader) - 1));
  for (int round = 0; round < 2; ++round) {
    platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
    ASSERT_TRUE(device->RestoreDevice());
    EXPECT_NE(pixel.GetHandle(), 0u);
    EXPECT_NE(vertex.GetHandle(), 0u);
    EXPECT_EQ(never.GetHandle(), 0u);
  }
  // The restored shaders work on the device.
  EXPECT_TRUE(device->SetPixelShader(pixel.GetHandle()));
  EXPECT_TRUE(device->SetVertexShader(vertex.GetHandle()));
}

TEST_F(DeviceResourceTest, RestoredVertexBufferKeepsItsShape) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CD3DVertexBuffer buffer;
  ASSERT_TRUE(buffer.Create(28, 0x144, 8, D3DPOOL_DEFAULT, true, false));
  platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
  ASSERT_TRUE(device->RestoreDevice());
  ASSERT_NE(buffer.GetD3DVertexBuffer(), nullptr);
  EXPECT_EQ(buffer.GetStride(), 28);
  EXPECT_EQ(buffer.GetCount(), 8);
  EXPECT_EQ(buffer.GetFVF(), 0x144u);
  EXPECT_EQ(buffer.GetUsage(), static_cast<DWORD>(D3DUSAGE_DYNAMIC));
  EXPECT_EQ(buffer.GetPool(), D3DPOOL_DEFAULT);
}

TEST(FormatBitCount, Table) {
  const std::pair<DWORD, int> cases[] = {{20, 24}, {21, 32}, {22, 32}, {23, 16}, {26, 16}, {27, 8},   {28, 8},
                                         {29, 16}, {30, 16}, {41, 8},  {51, 16}, {63, 32}, {80, 16},  {75, 32},
                                         {101, 16}, {102, 32}, {0, 0},  {31, 0},  {103, 0}, {0x31545844, 0}};
  for (const auto& [format, bits] : cases)
    EXPECT_EQ(VuskGameSDK4th::Base::Graphics::Graphics3D::GetFormatBitCount(format), bits) << format;
}

}  // namespace
}  // namespace graphics3dtest
