// One input of the trained-file target: the first byte picks the classifier
// class, the rest is read as a trained file. A file that loads saves again and
// that save loads into a fresh classifier and saves to the same bytes; a file
// that fails leaves the classifier as it was. Shared by the fuzz target and
// the test that replays its corpus.
#pragma once

#include <cstdlib>

#include "KRNaiveBayes.h"

namespace Korvane::Fuzz {

template <class T> TBytes SaveTrained(T* AClassifier) {
  TBytesStream stream;
  AClassifier->SaveToStream(&stream);
  return stream.Bytes();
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
  const TBytes saved = SaveTrained(classifier.get());
  std::unique_ptr<T, void (*)(TObject*)> again(T::Create(nullptr), [](TObject* A) { A->Free(); });
  TBytesStream copy(saved);
  again->LoadFromStream(&copy);
  if (SaveTrained(again.get()) != saved) std::abort(); // what was saved does not read back
}

// The classifier classes built so far, chosen by the first byte.
inline void FuzzTrainedFile(const uint8_t* AData, size_t ASize) {
  if (ASize == 0) return;
  switch (AData[0] % 1) {
  default: FuzzTrainedClass<TKRNaiveBayes>(AData + 1, ASize - 1);
  }
}

} // namespace Korvane::Fuzz
