#pragma once
// The game's yes/no window: a message picture with a Yes and a No button over a dimmed screen, opening and
// closing with a zoom and fade of 15 frames. With the confirmation switched off in the settings it answers
// Yes at once and draws nothing. Scenes embed one and read its state, type and answer.

#include "base/math/linear_counter.h"
#include "base/math/quadratic_counter.h"
#include "base/template/mediator.h"
#include "gamebase/button.h"
#include "gamebase/task.h"
#include "graphics/graphics3d/texture_multi.h"

class CApp;

class CAdvCheckWindow : public VuskGameSDK4th::GameBase::ITask, public VuskGameSDK4th::Base::Template::mediator<CApp> {
 public:
  enum State { kClosed = 0, kOpening = 1, kShown = 2, kClosing = 3 };
  enum Answer { kNoAnswer = -1, kYes = 0, kNo = 1 };
  enum Type { kQuitGame = 0, kBackToTitle = 1 };

  CAdvCheckWindow() = default;
  explicit CAdvCheckWindow(CApp* app) : mediator<CApp>(app) {}
  ~CAdvCheckWindow() override { Reset(); }
  CAdvCheckWindow(const CAdvCheckWindow&) = delete;
  CAdvCheckWindow& operator=(const CAdvCheckWindow&) = delete;

  /// Starts opening with the message of the type (0 quit, 1 back to the title, 2 to 4 further messages);
  /// nothing while opening or shown. Opening while closing starts again from the beginning.
  void Open(int type);
  /// Starts closing; nothing while closed or closing.
  void Close();
  /// Frees the pictures and buttons: closed, no answer.
  void Reset();
  /// While shown and unanswered the buttons get the mouse; afterwards nothing.
  void UpdateInput(bool click, int x, int y);

  void Initialize() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}

  int GetState() const { return m_State; }
  int GetType() const { return m_Type; }
  int GetAnswer() const { return m_Answer; }
  /// The buttons, 0 Yes and 1 No (for tests and diagnosis).
  VuskGameSDK4th::GameBase::CButton& GetButton(int index) { return m_Buttons[index & 1]; }
  int GetScale() const { return m_Scale.GetValue(); }
  int GetAlpha() const { return m_Alpha.GetValue(); }

 private:
  bool ConfirmationOn() const;

  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Message;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_ButtonPictures[2];
  VuskGameSDK4th::GameBase::CButton m_Buttons[2];
  int m_Type = 0;
  int m_State = kClosed;
  VuskGameSDK4th::Base::Math::CQuadraticCounter m_Scale;
  VuskGameSDK4th::Base::Math::CLinearCounter m_Alpha;
  int m_Answer = kNoAnswer;
};

/// After a Yes: the game's end (a quit question) or the title (any other), with the long fade.
void LeaveAsConfirmed(CApp* app, const CAdvCheckWindow& window);
