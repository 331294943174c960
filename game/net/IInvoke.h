#pragma once
// The one-operation receiver through which the room client hands on every
// block it receives.

namespace varnel {

template <class T>
class IInvoke {
public:
    virtual ~IInvoke() = default;
    virtual void Invoke(const T& inner) = 0;
};

}  // namespace varnel
