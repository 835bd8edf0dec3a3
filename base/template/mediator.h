#pragma once
// A back-pointer from an object to the owner that made it (a window to its application, a task to its
// scene), so the owned object can call back without a global.

namespace VuskGameSDK4th::Base::Template {

template <class T>
class mediator {
 public:
  explicit mediator(T* owner = nullptr) : m_pOwner(owner) {}
  virtual ~mediator() = default;

  void SetMediator(T* owner) { m_pOwner = owner; }
  T* GetMediator() const { return m_pOwner; }

 private:
  T* m_pOwner;
};

}  // namespace VuskGameSDK4th::Base::Template
