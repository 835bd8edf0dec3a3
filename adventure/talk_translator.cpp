#include "adventure/talk_translator.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/script_command_control.h"
#include "adventure/script_tool_helper.h"
#include "adventure/trans_picture_commands.h"
#include "adventure/trans_sound_commands.h"
#include "base/appframe/app_initializer.h"
#include "base/thread/global_critical_section.h"
#include "base/auxiliary/system_functions.h"

namespace VuskGameSDK4th::GameLibrary {

IScriptTranslator* CTalkTranslatorFactory::Create(int code) {
  CTalkTranslatorBase* translator = GetTalkTranslatorCreator().GetTranslator(code);
  if (translator != nullptr) translator->SetMediator(GetMediator());
  return translator;
}

CTalkTranslatorCreator::CTalkTranslatorCreator() {
  std::vector<TranslatorSlot> slots;
  for (std::span<const TranslatorSlot> family :
       {GetMessageCommandSlots(), GetPictureCommandSlots(), GetSoundCommandSlots()})
    slots.insert(slots.end(), family.begin(), family.end());
  std::sort(slots.begin(), slots.end(), [](const TranslatorSlot& a, const TranslatorSlot& b) { return a.m_Code < b.m_Code; });
  for (const TranslatorSlot& slot : slots)
    if (slot.m_Code >= 0 && slot.m_Code < kSlots) m_Translator[static_cast<size_t>(slot.m_Code)] = slot.m_Make();
}

CTalkTranslatorCreator::~CTalkTranslatorCreator() {
  for (auto& translator : m_Translator) translator.reset();
}

CTalkTranslatorBase* CTalkTranslatorCreator::GetTranslator(int code) const {
  if (code < 0 || code >= kSlots) code = 0;
  return m_Translator[static_cast<size_t>(code)].get();
}

CTalkTranslatorCreator& GetTalkTranslatorCreator() {
  return Base::Thread::GetLazySingleton<CTalkTranslatorCreator>();
}

namespace {

std::atomic<int64_t> g_TextureMemoryGate{-1};
std::atomic<int> g_DebugModeGate{-1};

constexpr int kWaitCode = 2;
constexpr int kShowMessageCode = 5;
constexpr uint32_t kLookAheadTextureMemory = 0x5000000;  // 80 MiB
// However the script is linked, the look-ahead examines at most this many commands.
constexpr int kMaxLookAhead = 10000;

bool IsDebugMode() {
  const int forced = g_DebugModeGate.load();
  if (forced >= 0) return forced != 0;
  static const bool debugMode =
      Base::AppFrame::CAppInitializer::GetInitializerScript().GetInt("DebugMode") != 0;
  return debugMode;
}

uint64_t AvailableTextureMemory() {
  const int64_t forced = g_TextureMemoryGate.load();
  if (forced >= 0) return static_cast<uint64_t>(forced);
  DWORD total = 0, free = 0;
  Base::Auxiliary::GetAvailableTextureMemory(total, free);
  return free;
}

bool IsLayerNowFlag(int value) { return value == 0 || value == 1; }

LayerPreload Request(LayerPreload::Kind kind, int layer, int now, std::string name,
                     std::initializer_list<int> values) {
  LayerPreload request;
  request.m_Kind = kind;
  request.m_Layer = layer;
  request.m_Now = now;
  request.m_Name = std::move(name);
  std::copy(values.begin(), values.end(), request.m_Values.begin());
  return request;
}

// The picture layers the look-ahead has asked for in one walk, by layer id: a blur the walk then meets for
// one of them is asked for with it.
using WalkPictures = std::unordered_map<int, LayerPreload>;

// The look-ahead's request for one command, as the command itself would load its layer or sound.
void PreloadOne(const SCRIPT_COMMAND& c, ITalkCommandTarget& target, bool& fileRequested, WalkPictures& pictures) {
  const auto& i = c.m_Arg;
  const std::string& s0 = c.m_Str[0];
  const CConfigData& config = target.GetConfigData();
  const int width = config.GetWindowWidth(), height = config.GetWindowHeight();
  auto flag = [](int value) { return value != 0 ? 1 : 0; };
  switch (c.m_Code) {
    case 9:
      if (!fileRequested && !s0.empty()) {
        target.PreloadFile(s0);
        fileRequested = true;
      }
      break;
    case 10:
    case 11:
      target.PreloadLayer(pictures[100] = Request(LayerPreload::kImage, 100, 0, s0, {}));
      break;
    case 13: {
      static constexpr int kCharacterLayer[] = {200, 400, 300};
      if (i[0] >= 0 && i[0] <= 2) {
        const int layer = kCharacterLayer[i[0]];
        target.PreloadLayer(pictures[layer] = Request(LayerPreload::kImage, layer, 0, s0, {}));
      }
      break;
    }
    case 15:
      if (IsLayerNowFlag(i[4])) target.PreloadLayer(pictures[i[3]] = Request(LayerPreload::kImage, i[3], i[4], s0, {}));
      break;
    case 18: {
      // A sprite's change that blurs a picture this walk loads: its blurred picture can be made ahead.
      const auto loaded = pictures.find(i[3]);
      if (i[21] != 0 && i[20] > 0 && loaded != pictures.end()) {
        LayerPreload blurred = loaded->second;
        blurred.m_Blur = i[20];
        target.PreloadLayer(blurred);
      }
      break;
    }
    case 16:
      if (IsLayerNowFlag(i[4]))
        target.PreloadLayer(Request(LayerPreload::kAnime, i[3], i[4], s0, {i[7], i[8], flag(i[9])}));
      break;
    case 30:
    case 35:
    case 41: {
      const int group = c.m_Code == 30 ? 0 : c.m_Code == 35 ? 1 : 2;
      // Voices address the slot after the one the script names.
      const int64_t slot = static_cast<int64_t>(i[0]) + (group == 2 ? 1 : 0);
      if (slot >= 0 && slot < TalkSoundManagerData::kChannels) target.PreloadSound(group, static_cast<int>(slot), s0);
      break;
    }
    case 51:
      target.PreloadLayer(Request(LayerPreload::kNoise, 10000, 0, std::string(), {width, height}));
      break;
    case 71:
      target.PreloadLayer(Request(LayerPreload::kZangeki, 100001, 0, std::string(), {i[0], i[1], i[4]}));
      break;
    case 82:
      target.PreloadLayer(Request(LayerPreload::kSand, 9998, 0, std::string(), {i[1], i[0], i[2], flag(i[3])}));
      break;
    case 84:
      target.PreloadLayer(Request(LayerPreload::kRain, 9997, 0, std::string(), {i[1], i[0], i[2], flag(i[3])}));
      break;
    case 86:
      target.PreloadLayer(
          Request(LayerPreload::kRainEx, 9996, 0, std::string(), {i[1], i[0], i[2], i[3], i[4], flag(i[5])}));
      break;
    case 88:
      if (IsLayerNowFlag(i[4])) target.PreloadLayer(Request(LayerPreload::kAura, i[3], i[4], s0, {i[7]}));
      break;
    case 90:
    case 91: {
      LayerPreload request =
          Request(c.m_Code == 90 ? LayerPreload::kScrollX : LayerPreload::kScrollY, i[0], 0, s0, {});
      request.m_Speed = static_cast<float>(i[3]) / 1000.0f;
      target.PreloadLayer(request);
      break;
    }
    case 94:
      target.PreloadLayer(Request(LayerPreload::kNoiseEx, 10000, 0, s0, {width, height}));
      break;
    case 95: {
      LayerPreload request = Request(LayerPreload::kParticle1, i[0], 0, std::string(), {i[1], 0});
      request.m_Particle = MakeParticleInfo(c);
      target.PreloadLayer(request);
      break;
    }
    case 97:
      if (!target.IsSkipping())
        target.PreloadLayer(Request(LayerPreload::kAnime2, i[3], 0, s0, {i[8], flag(i[11])}));
      break;
    case 100:
      // A movie is read (and inflated) ahead by the file pool, where its open takes it from.
      if (!s0.empty()) target.PreloadFile(s0);
      break;
    default:
      break;
  }
}

}  // namespace

ParticleInitializeInfo MakeParticleInfo(const SCRIPT_COMMAND& c) {
  ParticleInitializeInfo info;
  for (size_t n = 0; n < info.m_ImageFile.size(); ++n) info.m_ImageFile[n] = c.m_Str[n];
  info.m_fSpeed = static_cast<float>(c.m_Arg[2]) / 1000.0f;
  info.m_fSway = static_cast<float>(c.m_Arg[7]) / 1000.0f;
  info.m_nDirection = c.m_Arg[8];
  info.m_nSpread = c.m_Arg[9];
  info.m_nAmount = c.m_Arg[3];
  info.m_fX = static_cast<float>(c.m_Arg[4]);
  info.m_fY = static_cast<float>(c.m_Arg[5]);
  return info;
}

void SetPreloadAheadGates(int64_t textureMemory, int debugMode) {
  g_TextureMemoryGate = textureMemory;
  g_DebugModeGate = debugMode;
}

namespace {

bool LookAheadAllowed() { return !IsDebugMode() && AvailableTextureMemory() > kLookAheadTextureMemory; }

// Requests what the commands from `c` on load, along the next ids up to and including the next wait or
// message. A loop in the script without either ends the walk where it comes round again. True when the
// walk ran past the script's end; `steps` counts against the look-ahead's limit across calls.
bool WalkToWait(const CScriptCommandControl& control, const SCRIPT_COMMAND* c, std::unordered_set<uint32_t> visited,
                ITalkCommandTarget& target, bool& fileRequested, int& steps) {
  WalkPictures pictures;
  for (; steps < kMaxLookAhead; ++steps) {
    if (c == nullptr) return true;
    if (!visited.insert(c->m_Id).second) return false;
    PreloadOne(*c, target, fileRequested, pictures);
    if (c->m_Code == kWaitCode || c->m_Code == kShowMessageCode) return false;
    c = control.FindCommand(c->m_NextId);
  }
  return false;
}

// The opening of the script the game has named to follow, from its first command (the start record is
// passed over, as a run of the script does); nothing when none is named or it cannot be read.
void WalkFollowingOpening(ITalkCommandTarget& target, bool& fileRequested, int& steps) {
  const CScriptCommandControl* control = target.GetFollowingScript();
  if (control == nullptr) return;
  WalkToWait(*control, control->FindCommand(control->GetNextId(CScriptCommandControl::kStartId)),
             {CScriptCommandControl::kStartId}, target, fileRequested, steps);
}

}  // namespace

void PreloadAhead(const SCRIPT_COMMAND& command, ITalkCommandTarget& target) {
  CScriptToolHelper::GetInstance().NotifyCommand(command.m_Id);
  target.GetConfigData().GetReadChecker().SetRead(target.GetScriptName(), command.m_Id, true);
  if (!LookAheadAllowed()) return;
  if (command.m_Code != kWaitCode && command.m_Code != kShowMessageCode) return;

  // Past the script's end the walk goes on at the first command of the script that follows it, when the
  // game has named one that can be read: its opening pictures and sounds are then built while this
  // script's last wait or message runs.
  const CScriptCommandControl& control = target.GetCommandControl();
  bool fileRequested = false;
  int steps = 0;
  if (WalkToWait(control, control.FindCommand(command.m_NextId), {command.m_Id}, target, fileRequested, steps))
    WalkFollowingOpening(target, fileRequested, steps);
}

void PreloadFollowingOpening(ITalkCommandTarget& target) {
  if (!LookAheadAllowed()) return;
  bool fileRequested = false;
  int steps = 0;
  WalkFollowingOpening(target, fileRequested, steps);
}

}  // namespace VuskGameSDK4th::GameLibrary
