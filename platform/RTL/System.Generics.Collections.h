// The platform's enumerator interface and enumerator object.
//
// IEnumerator<> (the untyped enumerator) carries, in this order, the untyped
// current item, MoveNext and Reset; IEnumerator<T> adds the typed current
// item. C++ cannot overload two parameterless GetCurrent by their result, so
// the untyped one keeps the name GetCurrent (it answers the object behind the
// item, or nullptr) and the typed one is GenericGetCurrent; Current() reads the
// typed one. Neither interface has a GUID: they are held, never queried.
#pragma once

#include "System.h"

namespace Korvane {

template <class T = void> struct IEnumerator;

template <> struct IEnumerator<void> : IInterface {
  // The object behind the current item, or nullptr (items that are no objects).
  virtual TObject* GetCurrent() = 0;
  // Steps to the next item; false when there is none.
  virtual bool MoveNext() = 0;
  // Back to before the first item.
  virtual void Reset() = 0;
};

template <class T> struct IEnumerator : IEnumerator<void> {
  using TItem = T;
  // The typed current item.
  virtual T GenericGetCurrent() = 0;
  T Current() { return GenericGetCurrent(); }
};

// The platform's enumerator object: a plain object (not counted) that whoever
// receives it frees.
template <class T> class TEnumerator : public TObject {
  KV_CLASS_INLINE(TEnumerator, TObject)
public:
  T GetCurrent() { return DoGetCurrent(); }
  T Current() { return DoGetCurrent(); }
  bool MoveNext() { return DoMoveNext(); }

protected:
  virtual T DoGetCurrent() = 0;
  virtual bool DoMoveNext() = 0;
};

} // namespace Korvane
