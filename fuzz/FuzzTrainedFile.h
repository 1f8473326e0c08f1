// One input of the trained-file target: the first byte picks the classifier
// class, the rest is read as a trained file. A file that loads saves again,
// and that save loads into a fresh classifier whose save loads and saves to
// the same bytes once more (a first round may only make NaNs plain: the 80-bit
// reading keeps no NaN payload); a file that fails leaves the classifier as it
// was. Shared by the fuzz target and the test that replays its corpus.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "KRKNearestNeighbor.h"
#include "KRNaiveBayes.h"
#include "KRNeuralNetwork.h"
#include "KRRadialBasisFunctionNetwork.h"
#include "KRSelfOrganizingMap.h"

namespace Korvane::Fuzz {

template <class T> TBytes SaveTrained(T* AClassifier) {
  TBytesStream stream;
  AClassifier->SaveToStream(&stream);
  return stream.Bytes();
}

// What a loaded classifier learns next: naive Bayes takes one more sample of
// its first class (its counts must have room for it); the others nothing.
template <class T> void LearnOneMore(T*) {}
inline void LearnOneMore(TKRNaiveBayes* AClassifier) {
  std::shared_ptr<const TKRNaiveBayesModel> model = AClassifier->Model();
  if (!model->Trained || model->Labels.Count() == 0) return;
  std::vector<double> zeros(size_t(model->VarCount), 0.0);
  const std::vector<Ref<IWYRealBuffer>> features{
      Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(zeros.data(), uint32_t(zeros.size())))};
  try {
    AClassifier->Train(features, {model->Labels[0]}, true);
  } catch (const Exception&) {
  }
}

template <class T> void FuzzTrainedClass(const uint8_t* AData, size_t ASize) {
  std::unique_ptr<T, void (*)(TObject*)> classifier(T::Create(nullptr), [](TObject* A) { A->Free(); });
  const TBytes before = SaveTrained(classifier.get());
  TBytesStream in(TBytes(AData, AData + ASize));
  try {
    classifier->LoadFromStream(&in);
  } catch (const Exception&) {
    if (SaveTrained(classifier.get()) != before) std::abort(); // a failed load changed the classifier
    return;
  }
  TBytes saved = SaveTrained(classifier.get());
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<T, void (*)(TObject*)> again(T::Create(nullptr), [](TObject* A) { A->Free(); });
    TBytesStream copy(saved);
    again->LoadFromStream(&copy);
    const TBytes next = SaveTrained(again.get());
    if (round == 1 && next != saved) std::abort(); // what was saved does not read back
    saved = next;
  }
  LearnOneMore(classifier.get());
}

// The classifier classes built so far, chosen by the first byte.
inline void FuzzTrainedFile(const uint8_t* AData, size_t ASize) {
  if (ASize == 0) return;
  switch (AData[0] % 5) {
  case 1: FuzzTrainedClass<TKRKNearestNeighbor>(AData + 1, ASize - 1); break;
  case 2: FuzzTrainedClass<TKRRadialBasisFunctionNetwork>(AData + 1, ASize - 1); break;
  case 3: FuzzTrainedClass<TKRSelfOrganizingMap>(AData + 1, ASize - 1); break;
  case 4: FuzzTrainedClass<TKRNeuralNetwork>(AData + 1, ASize - 1); break;
  default: FuzzTrainedClass<TKRNaiveBayes>(AData + 1, ASize - 1);
  }
}

} // namespace Korvane::Fuzz
