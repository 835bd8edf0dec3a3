#include "base/appframe/single_app.h"

#include <string>

#include "base/auxiliary/string_functions.h"
#include "platform/win_process.h"
#include "platform/win_sync.h"

namespace VuskGameSDK4th::Base::AppFrame {

CSingleApp::CSingleApp() {
  if (m_Mutex) {
    CloseHandle(m_Mutex);
    m_Mutex = nullptr;
  }
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string name = Auxiliary::StringToUpper(Auxiliary::BackslashToSlash(path));
  m_Mutex = CreateMutexA(nullptr, TRUE, name.c_str());
  m_FirstInstance = !(m_Mutex && GetLastError() == ERROR_ALREADY_EXISTS);
}

CSingleApp::~CSingleApp() {
  // Not released on purpose: the instance keeps the name until its process lets go of the handle.
  if (m_Mutex) CloseHandle(m_Mutex);
}

}  // namespace VuskGameSDK4th::Base::AppFrame
