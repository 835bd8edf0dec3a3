#include "platform/testing/recording_device.h"

#include <cstring>

#include "platform/testing/device_fixture.h"

namespace {

class RecordingDeviceTest : public d3dtest::DeviceTest {};

TEST_F(RecordingDeviceTest, RecordsCallsInOrderAndFailsChosenOnes) {
  auto* recorder = new platform::RecordingDevice(device);
  IDirect3DDevice8* d = recorder;
  recorder->FailCalls("SetRenderState(20,", D3DERR_INVALIDCALL, 1);
  EXPECT_EQ(d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
  EXPECT_EQ(d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), D3DERR_INVALIDCALL);
  EXPECT_EQ(d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE), D3D_OK);  // the failure was for one call
  const float fog = 0.5f;
  DWORD bits;
  std::memcpy(&bits, &fog, 4);
  EXPECT_EQ(d->SetRenderState(D3DRS_FOGSTART, bits), D3D_OK);
  EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  const auto& calls = recorder->Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].call, "SetRenderState(19, 5)");
  EXPECT_EQ(calls[1].call, "SetRenderState(20, 6)");
  EXPECT_EQ(calls[1].result, D3DERR_INVALIDCALL);
  EXPECT_EQ(calls[4].call, "Clear(0, null, 1, 4278190080, 1, 0)");
  // The refused call never reached the device; the others did.
  DWORD value = 0;
  device->GetRenderState(D3DRS_DESTBLEND, &value);
  EXPECT_EQ(value, D3DBLEND_ONE);
  EXPECT_EQ(d->Release(), 0u);
}

}  // namespace
