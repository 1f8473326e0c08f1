// The byte-block editor: the inspector row of a binary property and its hex
// dialog.
//
// TBytesEditor shows "count: (b0,b1,...)" with the first 20 bytes as two
// upper-case hex digits ("3: (01,AB,FF)", "0: ()", ",..." after 20 bytes);
// a row holding no bytes is the default. Its dialog edits the first shown
// object's bytes on a working copy; OK writes the copy back (Populate) and
// marks the designer modified only when the bytes changed.
//
// TBytesEditForm: a grid of 16 bytes per row under a header of the column
// digits, beside a column of 4-digit hex addresses; the current column's
// header and the current row's address are highlighted. A byte that differs
// from what the object held when the form opened (or lies past its end) is
// drawn on yellow. Two hex digits (either case) store a byte and move to the
// next cell; a single digit left behind stays the byte's value. Typing past
// the end pads the copy with zeros up to that cell. Keys: Right and Left wrap
// between rows, Down on the last row adds one, Up on an extra row removes it,
// End goes to column 16, Ctrl+End to the last byte (the first cell when there
// is none), Delete removes the byte under the cursor (nothing past the end),
// Insert puts a zero there (past the end: zeros up to the cell, then one
// more); after either the next digit begins a byte. "Clear" empties the copy; "&Load..." replaces it with a raw file's
// bytes and "&Save..." writes the copy as a raw file (".bin" by default).
// After Clear or Load the grid has the rows the copy needs (one empty row
// for none) and the next digit typed begins a byte. A
// file above 64 MiB is refused with a message and a failed read or write is
// shown as the file error; in both cases the copy stays as it was. No byte
// outside the copy is read or written.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Korvane.Design.PropertyEditors.h"
#include "Vcl.Forms.h"
#include "Vcl.Grids.h"

namespace Korvane {

class TButton;
class TPanel;
class TKVBinaryPersistent;

class TBytesEditor : public TSinglePropertyEditor, public IPropertyEditorDialog {
  KV_CLASS(TBytesEditor, TSinglePropertyEditor, IPropertyEditorDialog)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
  void Execute(const Ref<IInterface>& AOwner) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
};

class TBytesEditForm : public TForm {
  KV_CLASS(TBytesEditForm, TForm)
public:
  // The largest file Load takes.
  static constexpr int64_t MaxFileSize = int64_t(64) << 20;

  TBytesEditForm(TComponent* AOwner, const String& ACaption, TKVBinaryPersistent* ABytes);
  // A form over ABytes (not owned), captioned "Edit : " + ACaption.
  static TBytesEditForm* CreateEx(TComponent* AOwner, const String& ACaption, TKVBinaryPersistent* ABytes) {
    return Create(AOwner, ACaption, ABytes);
  }
  // Hands the working copy to the object; true when its bytes changed.
  bool Populate();

  const std::vector<uint8_t>& Storage() const { return FStorage; }
  // The byte index of a data cell (column 1..16, row 1..).
  static int32_t IndexOf(int32_t ACol, int32_t ARow) { return (ARow - 1) * 16 + (ACol - 1); }
  // The rows the data needs, the header included.
  int32_t DataRows() const { return (int32_t(FStorage.size()) - 1) / 16 + 2; }

  TDrawGrid* DrawGrid = nullptr;
  TPanel* ButtonPanel = nullptr;
  TButton* LoadButton = nullptr;
  TButton* SaveButton = nullptr;
  TButton* ClearButton = nullptr;
  TButton* OKButton = nullptr;
  TButton* CancelButton = nullptr;

  void GridDrawCell(TObject* ASender, int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState);
  void GridSelectCell(TObject* ASender, int32_t ACol, int32_t ARow, bool& ACanSelect);
  void GridKeyDown(TObject* ASender, uint16_t& AKey, TShiftState AShift);
  void GridKeyPress(TObject* ASender, char16_t& AKey);
  void LoadButtonClick(TObject* ASender);
  void SaveButtonClick(TObject* ASender);
  void ClearButtonClick(TObject* ASender);

private:
  void MoveNext();
  int32_t CurrentIndex() const { return IndexOf(DrawGrid->Col(), DrawGrid->Row()); }
  void GoTo(int32_t ACol, int32_t ARow);
  // After Load or Clear: the rows the new copy needs, and a new byte at the next digit.
  void StorageReplaced();
  // Reads a whole raw file (refusing one above MaxFileSize).
  static std::vector<uint8_t> ReadFile(const String& AFileName);

  TKVBinaryPersistent* FBytes = nullptr;
  int32_t FAddressDigits = 4;
  int32_t FDataDigits = 2;
  bool FEditDigit = false;
  std::vector<uint8_t> FStorage;
  bool FInRowUpdate = false;
  std::vector<uint8_t> FOriginal; // the bytes held when the form was made
};

namespace WYBytesEditFormUnit {
// Registers TBytesEditor for TKVBinaryPersistent.
void Register();
} // namespace WYBytesEditFormUnit

} // namespace Korvane
