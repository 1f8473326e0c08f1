// The wires of the machine-learning components: feature vectors (one real
// buffer per supplied-buffer operation) and whole training sets (one
// TRZKRTrainingDataOperation each), their pins, the training-set data objects
// and the converter that lets a real-buffer output feed a features input.
//
// - A training item keeps a copy-on-write copy of the features it was made
//   from (CreateData, CreateCopy); SetFeatures and GetFeatures hand the buffer
//   itself. A training set's CreateCopy (and MakeCopy) copies every item;
//   Add(item) appends that very item. GetFeatures answers a new list of new
//   buffers sharing the items' blocks, GetResposes a new buffer of the
//   responses: later writes to either never reach the set.
// - A training operation carries a deep copy of the set it was made from:
//   receivers never see the sender's own set.
// - The converter passes each real buffer on as a new buffer object over the
//   same block, and every other operation (start, stop, clock) unchanged.
// Registration (once per process, when the package loads): the real-features
// stream, the real-training stream, then the converter. The parent streams
// are not registered.
#pragma once

#include "WYDataPins.h"
#include "WYStreamOperations.h"

namespace Korvane {

WY_RZ_STREAM(IRZKRFeaturesStream, IRZDataStream, "{6CD7BBAC-3127-4819-B382-C91870046511}")
WY_RZ_STREAM(IRZKRRealFeaturesStream, IRZKRFeaturesStream, "{D398C6D8-028D-4FDB-9927-B4B07F3F9421}")
WY_RZ_STREAM(IRZKRTrainingStream, IRZDataStream, "{7E9BC7A5-6763-4657-A358-3BD1E2942961}")
WY_RZ_STREAM(IRZKRRealTrainingStream, IRZKRTrainingStream, "{9E71BFEB-79E1-4BCC-B259-D4D837B86114}")

struct IKRTrainingDataItem : IWYData {
  KV_GUID(IKRTrainingDataItem, "{EDD1BDF1-E4F9-4DFF-8A44-0AEF115B6801}")
  virtual Ref<IWYRealBuffer> GetFeatures() = 0;
  virtual void SetFeatures(const Ref<IWYRealBuffer>& AValue) = 0;
  virtual double GetRespose() = 0;
  virtual void SetRespose(double AValue) = 0;
};

struct IKRTrainingDataArray : IWYData {
  KV_GUID(IKRTrainingDataArray, "{D32DF05E-D35A-4ADC-855A-C163E904A7A3}")
  virtual int32_t GetCount() = 0;
  virtual Ref<IKRTrainingDataItem> GetItem(int32_t AIndex) = 0;
  virtual void SetItem(int32_t AIndex, const Ref<IKRTrainingDataItem>& AValue) = 0;
  virtual Ref<IWYRealBufferArray> GetFeatures() = 0;
  virtual Ref<IWYRealBuffer> GetResposes() = 0;
  virtual void Add(const Ref<IKRTrainingDataItem>& AItem) = 0;
  virtual void Add(const Ref<IWYRealBuffer>& AFeatures, double AResponse) = 0;
};

class TKRTrainingDataItem : public TWYData, public IKRTrainingDataItem {
  KV_CLASS(TKRTrainingDataItem, TWYData, IKRTrainingDataItem)
public:
  // CreateData: custom data of AFeatures, a copy-on-write copy of it, the response.
  TKRTrainingDataItem(const Ref<IWYRealBuffer>& AFeatures, double AResponse);
  // CreateCopy: the same from another item.
  explicit TKRTrainingDataItem(const Ref<IKRTrainingDataItem>& AData);
  static TKRTrainingDataItem* CreateData(const Ref<IWYRealBuffer>& AFeatures, double AResponse) {
    return Create(AFeatures, AResponse);
  }
  static TKRTrainingDataItem* CreateCopy(const Ref<IKRTrainingDataItem>& AData) { return Create(AData); }

  TWYData* GetInstance() override { return this; }
  TWYData* MakeCopy() override;
  void AddCustom(const Ref<IWYData>& AData) override { inherited::AddCustom(AData); }
  int32_t GetCustomCount() override { return inherited::GetCustomCount(); }
  Ref<IWYData> GetCustom(int32_t AIndex) override { return inherited::GetCustom(AIndex); }

  Ref<IWYRealBuffer> GetFeatures() override { return FFeatures; }
  void SetFeatures(const Ref<IWYRealBuffer>& AValue) override { FFeatures = AValue; }
  double GetRespose() override { return FRespose; }
  void SetRespose(double AValue) override { FRespose = AValue; }

private:
  Ref<IWYRealBuffer> FFeatures;
  double FRespose = 0;
};

class TKRTrainingDataArray : public TWYData, public IKRTrainingDataArray {
  KV_CLASS(TKRTrainingDataArray, TWYData, IKRTrainingDataArray)
public:
  TKRTrainingDataArray() = default;
  // CreateCopy: a deep copy (every item copied).
  explicit TKRTrainingDataArray(const Ref<IKRTrainingDataArray>& AData);
  static TKRTrainingDataArray* CreateCopy(const Ref<IKRTrainingDataArray>& AData) { return Create(AData); }
  Ref<IKRTrainingDataArray> Intf() { return Ref<IKRTrainingDataArray>(static_cast<IKRTrainingDataArray*>(this)); }

  TWYData* GetInstance() override { return this; }
  TWYData* MakeCopy() override;
  void AddCustom(const Ref<IWYData>& AData) override { inherited::AddCustom(AData); }
  int32_t GetCustomCount() override { return inherited::GetCustomCount(); }
  Ref<IWYData> GetCustom(int32_t AIndex) override { return inherited::GetCustom(AIndex); }

  int32_t GetCount() override { return static_cast<int32_t>(FList.size()); }
  // The list's range error outside 0 .. count - 1.
  Ref<IKRTrainingDataItem> GetItem(int32_t AIndex) override;
  void SetItem(int32_t AIndex, const Ref<IKRTrainingDataItem>& AValue) override;
  Ref<IWYRealBufferArray> GetFeatures() override;
  Ref<IWYRealBuffer> GetResposes() override;
  void Add(const Ref<IKRTrainingDataItem>& AItem) override { FList.push_back(AItem); }
  void Add(const Ref<IWYRealBuffer>& AFeatures, double AResponse) override;

private:
  void CheckIndex(int32_t AIndex) const;
  std::vector<Ref<IKRTrainingDataItem>> FList;
};

// A training set on a training wire; Update adds it to what the receiver
// learned instead of replacing that.
class TRZKRTrainingDataOperation : public TRZSuppliedOperation {
  KV_CLASS(TRZKRTrainingDataOperation, TRZSuppliedOperation)
public:
  TRZKRTrainingDataOperation(const Ref<IKRTrainingDataArray>& AData, bool AUpdate);
  Ref<IKRTrainingDataArray> Data;
  bool Update;
};

WY_RZ_TYPED_PIN(TRZKRRealFeaturesSourcePin, TWYRZClockableSourcePin)
WY_RZ_TYPED_PIN(TRZKRRealFeaturesSinkPin, TWYRZSinkPin)
WY_RZ_TYPED_PIN(TRZKRRealTrainingSourcePin, TWYRZClockableSourcePin)
WY_RZ_TYPED_PIN(TRZKRRealTrainingSinkPin, TWYRZSinkPin)

class TWYRZRealToRealFeaturesFormatConverter : public TRZFormatConverter {
  KV_CLASS(TWYRZRealToRealFeaturesFormatConverter, TRZFormatConverter)
public:
  TWYRZRealToRealFeaturesFormatConverter();

private:
  TRZNotifyResult SinkOperationEvent(WY_RZ_HANDLER_ARGS);
  Ref<TRZKRRealFeaturesSourcePin> FOutputPin;
};

} // namespace Korvane
