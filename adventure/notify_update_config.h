#pragma once

namespace VuskGameSDK4th::GameLibrary {

class CConfigData;

/// Told of changed settings: whoever changes them calls CConfigData::NotifyUpdate afterwards.
class INotifyUpdateConfig {
 public:
  virtual void OnUpdateConfig(CConfigData& config) = 0;
  virtual ~INotifyUpdateConfig() = default;
};

}  // namespace VuskGameSDK4th::GameLibrary
