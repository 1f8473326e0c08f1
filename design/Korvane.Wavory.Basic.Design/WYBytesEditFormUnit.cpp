#include "WYBytesEditFormUnit.h"

#include <algorithm>

#include "KVComponent.h"
#include "Korvane.SafeFile.h"
#include "Korvane.Design.h"
#include "System.Classes.Streams.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"
#include "Vcl.Dialogs.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(TBytesEditor)
KV_CLASS_IMPL(TBytesEditForm)

namespace {

TKVBinaryPersistent* BytesOf(const TValue& AValue) {
  return dynamic_cast<TKVBinaryPersistent*>(AValue.IsEmpty() ? nullptr : AValue.AsObject());
}

const char* const kBinaryFilter = "Binary Files(*.bin)|*.bin|All Files(*.*)|*.*";

} // namespace

// ---------------------------------------------------------------------------
// The row

std::vector<String> TBytesEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    TKVBinaryPersistent* bytes = BytesOf(v);
    const int32_t count = bytes ? bytes->Count() : 0;
    String text = IntToStr(count) + ": (";
    for (int32_t i = 0; i < std::min(count, 20); ++i) text += (i ? "," : "") + IntToHex(uint64_t(bytes->GetItem(i)), 2);
    if (count > 20) text += ",...";
    texts.push_back(text + ")");
  }
  return texts;
}

std::vector<bool> TBytesEditor::GetIsDefaults(const TObjectList* AObjects) {
  std::vector<bool> defaults;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    TKVBinaryPersistent* bytes = BytesOf(v);
    defaults.push_back(!bytes || bytes->Count() == 0);
  }
  return defaults;
}

void TBytesEditor::Execute(const Ref<IInterface>&) {
  std::vector<TValue> values = GetInstanceValues();
  TKVBinaryPersistent* bytes = values.empty() ? nullptr : BytesOf(values.front());
  if (!bytes) return;
  TBytesEditForm* form = TBytesEditForm::CreateEx(Application, GetName(), bytes);
  try {
    if (form->ShowModal() == mrOk && form->Populate()) Modified();
  } catch (...) {
    FreeObject(form);
    throw;
  }
  FreeObject(form);
}

// ---------------------------------------------------------------------------
// The dialog

TBytesEditForm::TBytesEditForm(TComponent* AOwner, const String& ACaption, TKVBinaryPersistent* ABytes)
    : TForm(AOwner), FBytes(ABytes) {
  SetBorderIcons(TBorderIcons{biSystemMenu, biMaximize});
  SetClientWidth(535);
  SetClientHeight(354);
  Constraints()->SetMinWidth(330);
  Constraints()->SetMinHeight(210);
  SetPosition(poScreenCenter);

  ButtonPanel = TPanel::Create(this);
  ButtonPanel->SetParent(this);
  ButtonPanel->SetAlign(alRight);
  ButtonPanel->SetWidth(96);
  ButtonPanel->SetBevelOuter(bvNone);
  TPanel* bottom = TPanel::Create(this);
  bottom->SetParent(ButtonPanel);
  bottom->SetAlign(alBottom);
  bottom->SetHeight(73);
  bottom->SetBevelOuter(bvNone);
  auto button = [&](TWinControl* AParent, const char* ACaption, int32_t ATop, TNotifyEvent AClick) {
    TButton* b = TButton::Create(this);
    b->SetParent(AParent);
    b->SetBounds(9, ATop, 75, 25);
    b->SetCaption(ACaption);
    b->OnClick = AClick;
    return b;
  };
  LoadButton = button(ButtonPanel, "&Load...", 8, TNotifyEvent(this, &TBytesEditForm::LoadButtonClick));
  SaveButton = button(ButtonPanel, "&Save...", 40, TNotifyEvent(this, &TBytesEditForm::SaveButtonClick));
  ClearButton = button(ButtonPanel, "Clear", 72, TNotifyEvent(this, &TBytesEditForm::ClearButtonClick));
  OKButton = button(bottom, "OK", 8, TNotifyEvent());
  OKButton->SetModalResult(mrOk);
  OKButton->SetDefault(true);
  CancelButton = button(bottom, "Cancel", 40, TNotifyEvent());
  CancelButton->SetModalResult(mrCancel);
  CancelButton->SetCancel(true);

  DrawGrid = TDrawGrid::Create(this);
  DrawGrid->SetParent(this);
  DrawGrid->SetAlign(alClient);
  DrawGrid->Font()->SetName("Fixedsys");
  DrawGrid->SetDefaultDrawing(true);
  DrawGrid->SetOptions(TGridOptions{goDrawFocusSelected, goThumbTracking});
  DrawGrid->OnDrawCell = TDrawCellEvent(this, &TBytesEditForm::GridDrawCell);
  DrawGrid->OnSelectCell = TSelectCellEvent(this, &TBytesEditForm::GridSelectCell);
  DrawGrid->OnKeyDown = TKeyEvent(this, &TBytesEditForm::GridKeyDown);
  DrawGrid->OnKeyPress = TKeyPressEvent(this, &TBytesEditForm::GridKeyPress);

  FOriginal = FBytes ? FBytes->GetBytes() : std::vector<uint8_t>{};
  FStorage = FOriginal;
  SetCaption("Edit : " + ACaption);
  FDataDigits = 2;
  FAddressDigits = 4;
  TCanvas* canvas = DrawGrid->Canvas();
  canvas->Font()->Assign(DrawGrid->Font());
  const int32_t zero = canvas->TextWidth("0");
  DrawGrid->SetDefaultRowHeight(canvas->TextHeight("0") + 4);
  DrawGrid->SetDefaultColWidth(zero * (FDataDigits + 1));
  DrawGrid->SetColCount(17);
  DrawGrid->SetColWidths(0, zero * (FAddressDigits + 1));
  FInRowUpdate = true;
  DrawGrid->SetRowCount(DataRows());
  FInRowUpdate = false;
}

bool TBytesEditForm::Populate() { return FBytes && FBytes->SetBytes(FStorage); }

void TBytesEditForm::GridDrawCell(TObject*, int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState) {
  TCanvas* canvas = DrawGrid->Canvas();
  const int32_t half = canvas->TextWidth("0") / 2;
  auto highlight = [&] {
    canvas->Brush()->SetColor(clHighlight);
    canvas->Font()->SetColor(clHighlightText);
    canvas->FillRect(ARect);
  };
  auto write = [&](int32_t X, const String& AText) {
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextRect(ARect, X, ARect.Top, AText);
    canvas->Brush()->SetStyle(bsSolid);
  };
  canvas->Font()->SetColor(clWindowText);
  if (ARow == 0 && ACol > 0) {
    if (ACol == DrawGrid->Col()) highlight();
    write(ARect.Left + half, " " + IntToHex(uint64_t(ACol - 1), 1));
  } else if (ACol == 0 && ARow > 0) {
    if (ARow == DrawGrid->Row()) highlight();
    write(ARect.Left, IntToHex(uint64_t(ARow - 1) * 16, FAddressDigits));
  } else if (ACol > 0 && ARow > 0) {
    const int32_t i = IndexOf(ACol, ARow);
    if (i >= int32_t(FStorage.size())) return;
    const uint8_t b = FStorage[size_t(i)];
    if (AState.Contains(gdSelected)) {
      highlight();
    } else {
      const bool same = i < int32_t(FOriginal.size()) && FOriginal[size_t(i)] == b;
      canvas->Brush()->SetColor(same ? TColor(clWindow) : TColor(clYellow));
      canvas->Font()->SetColor(clWindowText);
      canvas->FillRect(ARect);
    }
    write(ARect.Left + half, IntToHex(uint64_t(b), FDataDigits));
  }
}

void TBytesEditForm::GridSelectCell(TObject*, int32_t, int32_t ARow, bool&) {
  DrawGrid->Invalidate();
  FEditDigit = false;
  if (!FInRowUpdate) DrawGrid->SetRowCount(std::max(DataRows(), ARow + 1));
}

void TBytesEditForm::GoTo(int32_t ACol, int32_t ARow) {
  if (ARow >= DrawGrid->RowCount()) DrawGrid->SetRowCount(ARow + 1);
  DrawGrid->SetCol(ACol);
  DrawGrid->SetRow(ARow);
}

void TBytesEditForm::MoveNext() {
  FInRowUpdate = true;
  if (DrawGrid->Col() == 16) GoTo(1, DrawGrid->Row() + 1);
  else DrawGrid->SetCol(DrawGrid->Col() + 1);
  FInRowUpdate = false;
}

void TBytesEditForm::GridKeyDown(TObject*, uint16_t& AKey, TShiftState AShift) {
  FInRowUpdate = true;
  const int32_t col = DrawGrid->Col(), row = DrawGrid->Row();
  const bool lastRow = row == DrawGrid->RowCount() - 1;
  const int32_t index = CurrentIndex();
  switch (AKey) {
  case VK_RIGHT:
    if (col == 16) {
      GoTo(1, row + 1);
      AKey = 0;
    }
    break;
  case VK_LEFT:
    if (col == 1 && row > 1) {
      DrawGrid->SetCol(16);
      DrawGrid->SetRow(row - 1);
      DrawGrid->SetRowCount(std::max(DataRows(), row));
      AKey = 0;
    }
    break;
  case VK_DOWN:
    if (lastRow) DrawGrid->SetRowCount(DrawGrid->RowCount() + 1); // the grid then moves into it
    break;
  case VK_UP:
    if (lastRow && DataRows() <= row) {
      DrawGrid->SetRow(row - 1);
      DrawGrid->SetRowCount(row);
      AKey = 0;
    }
    break;
  case VK_DELETE:
    // Past the end there is no byte to remove.
    if (index < int32_t(FStorage.size())) FStorage.erase(FStorage.begin() + index);
    FEditDigit = false; // a digit typed before goes with the removed byte
    DrawGrid->Invalidate();
    break;
  case VK_INSERT:
    // Past the end: zeros up to the cell, then the inserted one.
    if (index > int32_t(FStorage.size())) FStorage.resize(size_t(index), 0);
    FStorage.insert(FStorage.begin() + index, uint8_t(0));
    FEditDigit = false; // the new byte begins with the next digit
    DrawGrid->Invalidate();
    break;
  case VK_END:
    if (AShift.Contains(ssCtrl)) {
      // The last byte's cell; the first cell when there is none.
      const int32_t last = std::max(int32_t(FStorage.size()) - 1, 0);
      DrawGrid->SetCol(last % 16 + 1);
      DrawGrid->SetRow(last / 16 + 1);
    } else {
      DrawGrid->SetCol(16);
    }
    AKey = 0;
    break;
  default: break;
  }
  FInRowUpdate = false;
}

void TBytesEditForm::GridKeyPress(TObject*, char16_t& AKey) {
  const char16_t c = AKey >= u'a' && AKey <= u'f' ? char16_t(AKey - u'a' + u'A') : AKey;
  int32_t d;
  if (c >= u'0' && c <= u'9') d = c - u'0';
  else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
  else return; // left to the grid
  AKey = 0;
  const size_t i = size_t(CurrentIndex());
  if (i >= FStorage.size()) FStorage.resize(i + 1, 0);
  if (!FEditDigit) {
    FStorage[i] = uint8_t(d);
    FEditDigit = true;
  } else {
    FStorage[i] = uint8_t((FStorage[i] * 16 + d) % 256);
    MoveNext();
  }
  DrawGrid->Invalidate();
}

void TBytesEditForm::ClearButtonClick(TObject*) {
  FStorage.clear();
  StorageReplaced();
}

void TBytesEditForm::StorageReplaced() {
  FEditDigit = false; // a digit typed into the old copy does not combine with the new one
  FInRowUpdate = true;
  DrawGrid->SetRowCount(DataRows());
  FInRowUpdate = false;
  DrawGrid->Invalidate();
}

std::vector<uint8_t> TBytesEditForm::ReadFile(const String& AFileName) {
  TFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
  const int64_t size = stream.Size();
  if (size > MaxFileSize)
    throw EFOpenError("File \"" + AFileName + "\" is larger than 64 MiB and cannot be edited here.");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0) stream.ReadBuffer(bytes.data(), size);
  return bytes;
}

void TBytesEditForm::LoadButtonClick(TObject*) {
  TOpenDialog dialog(nullptr);
  dialog.SetDefaultExt("bin");
  dialog.SetFilter(kBinaryFilter);
  if (!dialog.Execute()) return;
  try {
    FStorage = ReadFile(dialog.FileName()); // the copy changes only after a whole read
  } catch (Exception& e) {
    Application->ShowException(e);
    return;
  }
  StorageReplaced();
}

void TBytesEditForm::SaveButtonClick(TObject*) {
  TSaveDialog dialog(nullptr);
  dialog.SetDefaultExt("bin");
  dialog.SetFilter(kBinaryFilter);
  if (!dialog.Execute()) return;
  // Written whole or not at all: a save that fails part way (a full disk)
  // leaves the file that was there.
  try {
    WriteFileAtomically(dialog.FileName(), String(FStorage.begin(), FStorage.end()));
  } catch (Exception& e) {
    Application->ShowException(e);
  }
}

KV_REGISTER(WYBytesEditFormUnit::Register)
void WYBytesEditFormUnit::Register() {
  RegisterPropertyEditor(TypeInfo<TKVBinaryPersistent*>(), TBytesEditor::ClassInfo());
}

} // namespace Korvane
