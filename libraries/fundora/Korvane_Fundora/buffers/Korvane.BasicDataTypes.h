// The root of every data object that travels along a wire: IWYData and its
// base implementation TWYData. A data object is reference counted, copies
// itself (MakeCopy), carries an ordered list of attached custom data objects
// (side information, each itself an IWYData) and serialises the list as the
// array "Custom"; derived classes add their own members.
#pragma once

#include "Korvane.Containers.List.h"
#include "Korvane.Serialization.h"

namespace Korvane {

class TWYData;

struct IWYData : IInterface {
  KV_GUID(IWYData, "{B9246BCA-4961-415C-945F-257B3EA0ECFC}")
  // The implementing object.
  virtual TWYData* GetInstance() = 0;
  // A new, independent copy, not yet counted (wrap it in a Ref).
  virtual TWYData* MakeCopy() = 0;
  // Attaches AData as it is (no copy, no check).
  virtual void AddCustom(const Ref<IWYData>& AData) = 0;
  virtual int32_t GetCustomCount() = 0;
  // The attached object at AIndex; the list's range error outside 0 .. count - 1.
  virtual Ref<IWYData> GetCustom(int32_t AIndex) = 0;
};

class TWYData : public TInterfacedObject, public ISerializable, public IWYData {
  KV_CLASS(TWYData, TInterfacedObject, ISerializable, IWYData)
public:
  TWYData();
  // CreateEx: Create, then AssignData(AOther). AOther is not counted here, so
  // an object not yet held by any reference may be passed.
  explicit TWYData(IWYData* AOther);
  explicit TWYData(const Ref<IWYData>& AOther) : TWYData(AOther.Get()) {}
  static TWYData* CreateEx(const Ref<IWYData>& AOther) { return Create(AOther); }

  // Reads and writes the "Custom" array; derived classes add their members.
  void SerializationRead(IReader* AReader) override;
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;
  // Raises EAbstractError here: every concrete data class supplies its own.
  TWYData* MakeCopy() override;
  virtual Ref<IWYData> MakeIntfCopy();

  // Replaces the own custom list by copies of AOther's attached objects (in
  // order). Nil clears it; the object itself keeps its list.
  void AssignData(const Ref<IWYData>& AOther) { AssignData(AOther.Get()); }
  void AssignData(IWYData* AOther);

  TWYData* GetInstance() override { return this; }
  Ref<IWYData> GetDataIntf() { return Ref<IWYData>(static_cast<IWYData*>(this)); }
  void AddCustom(const Ref<IWYData>& AData) override;
  int32_t GetCustomCount() override;
  Ref<IWYData> GetCustom(int32_t AIndex) override;
  // Whether nothing is attached (no call while no list was ever made).
  bool NoCustom() const { return !FCustom || FCustom.Get()->GetCount() == 0; }

protected:
  // The custom list, made when first needed (nil while nothing was attached).
  IArrayList<Ref<IWYData>>* Custom();
  Ref<IArrayList<Ref<IWYData>>> FCustom;
};

} // namespace Korvane
