// The toolbox categories under which the components of the libraries are
// grouped: empty classes used as keys by the libraries' registrations.
#pragma once

#include "Korvane.Attributes.h"

namespace Korvane {

// The single list behind two expansions: here X declares each class, and in the source file X
// implements it, so a category added here gets both. Each line but the last must end in its
// backslash, and a // comment inside the list would swallow the lines after it.
#define KV_WAVORY_BASIC_CATEGORIES(X) \
  X(TProcessingToolbarCategory) \
  X(TGeneratorsToolbarCategory) \
  X(TDataSourcesToolbarCategory) \
  X(TDataSinksToolbarCategory) \
  X(TConvertersToolbarCategory) \
  X(TFiltersToolbarCategory) \
  X(TTransformsToolbarCategory) \
  X(TMathToolbarCategory) \
  X(TColorToolbarCategory) \
  X(TDateTimeToolbarCategory) \
  X(TSynchronizationToolbarCategory) \
  X(TOutputToolbarCategory) \
  X(TInputToolbarCategory) \
  X(TDisplaysToolbarCategory) \
  X(TPlayersToolbarCategory) \
  X(TLoggersToolbarCategory) \
  X(TReceiversToolbarCategory) \
  X(TBroadcastersToolbarCategory) \
  X(TMixersToolbarCategory) \
  X(TSplittersToolbarCategory) \
  X(TAnalysisToolbarCategory) \
  X(TCommunicationToolbarCategory) \
  X(TMeasurementToolbarCategory) \
  X(TCompressorsToolbarCategory) \
  X(TDecompressorsToolbarCategory) \
  X(TClassifiersToolbarCategory) \
  X(TTrackingToolbarCategory) \
  X(TTrainingToolbarCategory) \
  X(TMemoryToolbarCategory) \
  X(TTextToolbarCategory) \
  X(TFlipFlopsToolbarCategory) \
  X(TShiftersToolbarCategory) \
  X(TGatesToolbarCategory) \
  X(TDialogsToolbarCategory) \
  X(TFundoraToolbarCategory) \
  X(TWavoryToolbarCategory) \
  X(TWavoryDataSourcesToolbarCategory) \
  X(TWavoryDataSinksToolbarCategory) \
  X(TWavoryGeneratorsToolbarCategory) \
  X(TWavoryPlayersToolbarCategory) \
  X(TWavoryConvertersToolbarCategory) \
  X(TWavoryFiltersToolbarCategory) \
  X(TWavoryTransformsToolbarCategory) \
  X(TWavoryMathToolbarCategory) \
  X(TWavoryAnalysisToolbarCategory) \
  X(TWavoryMeasurementToolbarCategory) \
  X(TWavoryLoggersToolbarCategory) \
  X(TFundoraProcessingToolbarCategory) \
  X(TMasterToolbarCategory) \
  X(TSlaveToolbarCategory)

// The closing semicolon is part of the macro, which lets the list follow one name with the next
// without separators. The classes add nothing to TClassCategory but their own identity.
#define KV_DECLARE_CATEGORY(Name) \
  class Name : public TClassCategory { \
    KV_CLASS(Name, TClassCategory) \
  };
// Expanded inside the namespace, so the classes belong to Korvane. The list macro stays defined
// afterwards because the source file expands it again.
KV_WAVORY_BASIC_CATEGORIES(KV_DECLARE_CATEGORY)
#undef KV_DECLARE_CATEGORY

} // namespace Korvane
