#pragma once
// Makes the transition of a numeric id (-1 to 55; any other id is the cut). A few ids need a capable
// device and become the cross-fade otherwise; their figures are read anew from the application window's
// Direct3D object at every call. Scripts name the ids by constants ("Trans_Fade" is 1).

#include "graphics/transition/trans3d_base.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

inline constexpr int32_t kTransIdFirst = -1;
inline constexpr int32_t kTransIdLast = 55;

class CTrans3DFactory : public ITrans3DFactory {
 public:
  ITrans3DBase* Create(int32_t id) override;
  void Release(ITrans3DBase* transition) override;
};

/// The script constant of an id of the table ("Trans_Flush" for -1), null for any other id.
const char* GetTransScriptName(int32_t id);
/// The id a script constant stands for; false (id untouched) for a name outside the table. Exact match.
bool FindTransId(const char* scriptName, int32_t* id);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
