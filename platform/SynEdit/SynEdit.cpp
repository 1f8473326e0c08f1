#include "SynEdit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>

#include <optional>

#include "SynHighlighterCpp.h"
#include "System.SysUtils.h"

#include "System.Published.h"

namespace Korvane {

KV_CLASS_IMPL(TSynGutter)
KV_CLASS_IMPL(TSynEdit)

namespace {

QString Q(const String& S) { return QString::fromUtf8(S.data(), qsizetype(S.size())); }

// The document's text as typed: lines joined by line feeds, every other
// character as it is (the plain-text export turns no-break spaces into
// spaces and line separators into line feeds).
String RawDocumentText(const QTextDocument* ADocument) {
  return ADocument->toRawText().replace(QChar::ParagraphSeparator, u'\n').toStdString();
}

QColor ToQColor(TColor C) {
  const uint32_t rgb = uint32_t(ColorToRGB(C));
  return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

QFont ToQFont(TFont* AFont, bool ASmooth) {
  QFont f(Q(AFont->Name()));
  f.setPixelSize(std::max(1, AFont->Height() < 0 ? -AFont->Height() : AFont->Height()));
  f.setBold(AFont->Style().Contains(fsBold));
  f.setItalic(AFont->Style().Contains(fsItalic));
  f.setUnderline(AFont->Style().Contains(fsUnderline));
  f.setStrikeOut(AFont->Style().Contains(fsStrikeOut));
  f.setStyleHint(QFont::TypeWriter);
  // No shaping where the script needs none (code is mostly Latin): a key in
  // a long line lays the whole line out again, and shaping was most of that.
  f.setStyleStrategy(QFont::StyleStrategy((ASmooth ? QFont::PreferDefault : QFont::NoAntialias) | QFont::PreferNoShaping));
  return f;
}

// The highlighter as Qt runs it: one ScanLine per block, the block state
// carrying an open comment to the next line.
class TQtHighlighter : public QSyntaxHighlighter {
public:
  TQtHighlighter(QTextDocument* ADocument, TSynCustomHighlighter* AHighlighter)
      : QSyntaxHighlighter(ADocument), FHighlighter(AHighlighter) {}

protected:
  void highlightBlock(const QString& AText) override {
    std::vector<TSynToken> tokens;
    const std::u16string line(reinterpret_cast<const char16_t*>(AText.utf16()), size_t(AText.size()));
    const int prev = previousBlockState();
    setCurrentBlockState(FHighlighter->ScanLine(line, prev < 0 ? 0 : prev, tokens));
    for (const TSynToken& t : tokens) {
      TSynHighlighterAttributes* a = t.Attributes;
      if (!a || (a->Foreground() == clNone && a->Background() == clNone && a->Style().IsEmpty())) continue;
      QTextCharFormat f;
      if (a->Foreground() != clNone) f.setForeground(ToQColor(a->Foreground()));
      if (a->Background() != clNone) f.setBackground(ToQColor(a->Background()));
      if (a->Style().Contains(fsBold)) f.setFontWeight(QFont::Bold);
      if (a->Style().Contains(fsItalic)) f.setFontItalic(true);
      if (a->Style().Contains(fsUnderline)) f.setFontUnderline(true);
      setFormat(t.Start, t.Length, f);
    }
  }

private:
  TSynCustomHighlighter* FHighlighter;
};

class TSynGutterWidget;

// The editor widget: the platform's End key and undo grouping.
class TSynPlainTextEdit : public QPlainTextEdit {
public:
  TSynPlainTextEdit(TSynEdit* AOwner, QWidget* AParent) : QPlainTextEdit(AParent), FOwner(AOwner) {}
  TSynEdit* Owner() const { return FOwner; }
  // Gutter geometry (the line-number area paints through the editor).
  int GutterWidth() const {
    if (!FOwner->Gutter()->Visible()) return 0;
    const QFontMetrics m(ToQFont(FOwner->Gutter()->Font(), false));
    const int digits = std::max(2, int(QString::number(std::max(1, blockCount())).size()));
    return 8 + m.horizontalAdvance(QLatin1Char('9')) * digits;
  }
  void PaintGutter(QWidget* AArea, QPaintEvent* AEvent) {
    QPainter p(AArea);
    p.fillRect(AEvent->rect(), ToQColor(FOwner->Gutter()->Color()));
    p.setFont(ToQFont(FOwner->Gutter()->Font(), FOwner->FontSmoothing() != fsmNone));
    p.setPen(ToQColor(clWindowText));
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= AEvent->rect().bottom()) {
      const int height = qRound(blockBoundingRect(block).height());
      if (block.isVisible())
        p.drawText(0, top, AArea->width() - 4, height, Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(block.blockNumber() + 1));
      block = block.next();
      top += height;
    }
  }
  QWidget* Gutter = nullptr;
  // Characters were added or removed since the last change told: the
  // document also says it changed when only the highlighter's colours did.
  bool TextEdited = false;
  // The last change of the text was a character typed: the next one typed
  // joins its undo step (with grouped undo).
  bool TypingRun = false;
  void UpdateGutter() {
    setViewportMargins(GutterWidth(), 0, 0, 0);
    const QRect cr = contentsRect();
    Gutter->setGeometry(cr.left(), cr.top(), GutterWidth(), cr.height());
    Gutter->update();
  }

protected:
  // A copy, cut or drag carries the selected characters as they are (Qt's
  // plain text of a selection turns no-break spaces into spaces).
  QMimeData* createMimeDataFromSelection() const override {
    QMimeData* rich = QPlainTextEdit::createMimeDataFromSelection();
    auto* data = new QMimeData;
    data->setText(textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'));
    if (rich && rich->hasHtml()) data->setHtml(rich->html());
    delete rich;
    return data;
  }
  void keyPressEvent(QKeyEvent* AEvent) override {
    if ((AEvent->key() == Qt::Key_Tab || AEvent->key() == Qt::Key_Backtab) && !FOwner->WantTabs()) {
      // The tab moves the focus and never reaches the text.
      AEvent->ignore();
      focusNextPrevChild(AEvent->key() == Qt::Key_Tab && !(AEvent->modifiers() & Qt::ShiftModifier));
      return;
    }
    if (AEvent->key() == Qt::Key_End && FOwner->Options().Contains(eoEnhanceEndKey) &&
        !(AEvent->modifiers() & Qt::ControlModifier)) {
      QTextCursor c = textCursor();
      const QString line = c.block().text();
      int last = int(line.size());
      while (last > 0 && line[last - 1].isSpace()) --last;
      const int at = c.positionInBlock();
      const int to = at == last ? int(line.size()) : last;
      c.setPosition(c.block().position() + to,
                    AEvent->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
      setTextCursor(c);
      // The selection is offered to other programs' middle click, as the
      // editor's own selecting keys do.
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (c.hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
      return;
    }
    const bool typedTab = AEvent->key() == Qt::Key_Tab && AEvent->text() == u"\t" &&
                          !(AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
    const bool typed = !isReadOnly() && !AEvent->text().isEmpty() && (AEvent->text()[0].isPrint() || typedTab);
    const int revision = document()->revision();
    if (typed && (!FOwner->Options().Contains(eoGroupUndo) || !TypingRun)) {
      // One undo step per character, a typed tab too, or the first character
      // of a run: the document joins an insertion to the one before it, a
      // paste's too, unless it is an edit block of its own.
      QTextCursor c = textCursor();
      c.beginEditBlock();
      c.insertText(AEvent->text());
      c.endEditBlock();
      setTextCursor(c);
    } else {
      QPlainTextEdit::keyPressEvent(AEvent);
    }
    if (typed && document()->revision() != revision) TypingRun = true;
  }
  // A paste or a drop is one undo step of its own, never joined to the
  // typing before it.
  void insertFromMimeData(const QMimeData* ASource) override {
    QTextCursor c = textCursor();
    c.beginEditBlock();
    QPlainTextEdit::insertFromMimeData(ASource);
    c.endEditBlock();
  }
  void resizeEvent(QResizeEvent* AEvent) override {
    QPlainTextEdit::resizeEvent(AEvent);
    if (Gutter) {
      const QRect cr = contentsRect();
      Gutter->setGeometry(cr.left(), cr.top(), GutterWidth(), cr.height());
    }
  }

private:
  TSynEdit* FOwner;
};

class TSynGutterWidget : public QWidget {
public:
  explicit TSynGutterWidget(TSynPlainTextEdit* AEditor) : QWidget(AEditor), FEditor(AEditor) {}

protected:
  void paintEvent(QPaintEvent* AEvent) override { FEditor->PaintGutter(this, AEvent); }

private:
  TSynPlainTextEdit* FEditor;
};

} // namespace

// The lines of the editor: the document's text split at line feeds. An
// empty document is no lines, or the one empty line the lines were set to
// (until the text changes otherwise). The split is kept until the document
// changes; between BeginUpdate and EndUpdate the changes go to it alone,
// and the document takes them once, at EndUpdate.
class TSynEditLines : public TStrings {
  KV_CLASS_INLINE(TSynEditLines, TStrings)
public:
  explicit TSynEditLines(TSynEdit* AEdit) : FEdit(AEdit) {}
  String Get(int32_t Index) const override {
    const std::vector<String>& l = Lines();
    Check(Index, l.size());
    return l[size_t(Index)];
  }
  int32_t GetCount() const override { return int32_t(Lines().size()); }
  // A line given with line breaks in it is the lines the document makes of
  // it, so the count and the lines after it stay those the editor shows.
  void Put(int32_t Index, const String& S) override {
    std::vector<String>& l = Lines();
    Check(Index, l.size());
    std::vector<String> pieces = Pieces(S);
    const size_t added = pieces.size();
    l[size_t(Index)] = std::move(pieces[0]);
    l.insert(l.begin() + Index + 1, std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
    Store(TEdit{Index, 1, added});
  }
  void Insert(int32_t Index, const String& S) override {
    std::vector<String>& l = Lines();
    Check(Index, l.size() + 1);
    std::vector<String> pieces = Pieces(S);
    const size_t added = pieces.size();
    l.insert(l.begin() + Index, std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
    Store(TEdit{Index, 0, added});
  }
  void Delete(int32_t Index) override {
    std::vector<String>& l = Lines();
    Check(Index, l.size());
    l.erase(l.begin() + Index);
    Store(TEdit{Index, 1, 0});
  }
  void Clear() override {
    Lines().clear();
    Store();
  }
  String GetTextStr() const override {
    String t;
    for (const String& l : Lines()) t += l + "\n";
    return t;
  }
  void SetTextStr(const String& Value) override {
    String t = StringReplace(Value, "\r\n", "\n", {rfReplaceAll});
    const bool lines = !t.empty();
    if (lines && t.back() == '\n') t.pop_back();
    Lines() = Split(t, lines && t.empty());
    Store();
  }
  // The document changed (any pending change is dropped).
  void DocumentChanged() {
    FSplit.reset();
    FPending = false;
    FPendingEdit.reset();
  }
  // The text the document takes at EndUpdate, while there is one.
  std::optional<String> PendingText() const {
    if (!FPending) return std::nullopt;
    return Joined(*FSplit);
  }

protected:
  void SetUpdateState(bool Updating) override {
    FUpdating = Updating;
    if (!Updating && FPending) Store(FPendingEdit);
  }

private:
  static void Check(int32_t Index, size_t ACount) {
    if (Index < 0 || size_t(Index) >= ACount) throw EStringListError("List index out of bounds (" + IntToStr(Index) + ")");
  }
  static std::vector<String> Split(const String& T, bool AOneEmptyLine) {
    std::vector<String> out;
    if (T.empty()) {
      if (AOneEmptyLine) out.emplace_back();
      return out;
    }
    return Pieces(T);
  }
  // A line cut where the document breaks one: CR LF, LF, CR and U+2029.
  static std::vector<String> Pieces(const String& S) {
    std::vector<String> out;
    size_t from = 0;
    for (size_t at = S.find_first_of("\r\n\xE2"); at != String::npos; at = S.find_first_of("\r\n\xE2", at)) {
      size_t next = at + 1;
      if (S[at] == '\r' && next < S.size() && S[next] == '\n') ++next;
      else if (S[at] == '\xE2' && S.compare(at, 3, "\xE2\x80\xA9") != 0) {
        at = next;  // another character of that lead byte
        continue;
      } else if (S[at] == '\xE2') next = at + 3;
      out.push_back(S.substr(from, at - from));
      from = at = next;
    }
    out.push_back(S.substr(from));
    return out;
  }
  static String Joined(const std::vector<String>& L) {
    String t;
    for (size_t i = 0; i < L.size(); ++i) t += (i ? "\n" : "") + L[i];
    return t;
  }
  std::vector<String>& Lines() const {
    if (!FSplit) FSplit = Split(FEdit->DocumentText(), FEdit->FOneEmptyLine);
    return *FSplit;
  }
  // Lines [First, First + Removed) of the document became lines [First,
  // First + Added) of the split.
  struct TEdit {
    int32_t First;
    size_t Removed, Added;
  };
  // The lines changed: the document takes them, at once or at EndUpdate.
  // One line set, inserted or deleted while the editor has its window is
  // written into the document where it lies, not the whole text again (a
  // program adding lines one by one cost their square); the editor is then
  // as the whole text set would leave it: the caret at the start, no undo
  // step, not modified.
  void Store(std::optional<TEdit> AEdit = std::nullopt) {
    if (FUpdating) {
      // One edit in an update (TStrings' Add and Insert make one of each) is still written where it lies.
      FPendingEdit = FPending ? std::nullopt : AEdit;
      FPending = true;
      return;
    }
    FPendingEdit.reset();
    FPending = true;
    std::vector<String> l = std::move(*FSplit);
    if (AEdit && StoreEdit(*AEdit, l)) {
      FEdit->FOneEmptyLine = l.size() == 1 && l[0].empty();
    } else {
      const String t = Joined(l);
      FEdit->SetText(t); // forgets the split
      FEdit->FOneEmptyLine = l.size() == 1 && t.empty();
    }
    FSplit = std::move(l);
    FPending = false;
  }
  // AEdit written into the document that holds the lines before it; false
  // when there is no window or the whole text is to be set (the edit reaches
  // the first line and the last, or the document holds no line before or
  // after it).
  bool StoreEdit(const TEdit& AEdit, const std::vector<String>& ALines) {
    QPlainTextEdit* editor = FEdit->FEditor;
    if (!editor) return false;
    QTextDocument* doc = editor->document();
    const size_t before = ALines.size() + AEdit.Removed - AEdit.Added;
    const size_t first = size_t(AEdit.First), end = first + AEdit.Removed;
    // The document holds the lines before the edit (an empty one no line, or one empty line).
    if (before == 0 || ALines.empty() || size_t(doc->blockCount()) != before) return false;
    if (first == 0 && end == before) return false;
    String text;
    for (size_t i = first; i < first + AEdit.Added; ++i) text += (i > first ? "\n" : "") + ALines[i];
    QTextCursor cursor(doc);
    if (end < before) {
      // Lines up to the start of the line after them, each with its break.
      cursor.setPosition(doc->findBlockByNumber(int(first)).position());
      cursor.setPosition(doc->findBlockByNumber(int(end)).position(), QTextCursor::KeepAnchor);
      if (AEdit.Added) text += "\n";
    } else {
      // Up to the end: from the end of the line before them, its break with them.
      const QTextBlock last = doc->findBlockByNumber(int(first) - 1);
      cursor.setPosition(last.position() + last.length() - 1);
      cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
      if (AEdit.Added) text = "\n" + text;
    }
    doc->setUndoRedoEnabled(false); // no step, and the steps before it go, as with the whole text set
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertText(Q(text));
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    editor->moveCursor(QTextCursor::Start);
    editor->ensureCursorVisible();
    return true;
  }
  TSynEdit* FEdit;
  mutable std::optional<std::vector<String>> FSplit;
  std::optional<TEdit> FPendingEdit; // the one edit pending, when only one is
  bool FPending = false, FUpdating = false;
};

// ---------------------------------------------------------------------------

TSynGutter::TSynGutter() : FFont(TFont::Create()) {
  FFont->SetName("Courier New");
  FFont->SetHeight(-11);
  FFont->SetOnChange(TNotifyEvent(this, &TSynGutter::Changed));
}

void TSynGutter::SetVisible(bool AValue) {
  if (FVisible == AValue) return;
  FVisible = AValue;
  Changed(this);
}

void TSynGutter::SetColor(TColor AValue) {
  if (FColor == AValue) return;
  FColor = AValue;
  Changed(this);
}

void TSynGutter::Changed(TObject*) {
  if (OnChange) OnChange(this);
}

TSynGutter::~TSynGutter() { FreeAndNil(FFont); }

TSynEdit::TSynEdit(TComponent* AOwner)
    : TWinControl(AOwner), FLines(TSynEditLines::Create(this)), FGutter(TSynGutter::Create()) {
  SetBounds(0, 0, 200, 150);
  FColor = clWindow;
  FParentFont = false;
  FFont->SetName("Courier New");
  FFont->SetHeight(-13);
  FOptions = {eoAutoIndent, eoDragDropEditing, eoEnhanceEndKey, eoGroupUndo, eoScrollPastEol, eoShowScrollHint,
              eoSmartTabDelete, eoSmartTabs, eoTabsToSpaces};
  SetTabStop(true);
  FGutter->OnChange = TNotifyEvent(this, &TSynEdit::GutterChanged);
}

void TSynEdit::GutterChanged(TObject*) {
  if (FEditor) static_cast<TSynPlainTextEdit*>(FEditor)->UpdateGutter();
}

TSynEdit::~TSynEdit() {
  SetHighlighter(nullptr);
  FLines->Free();
  FreeAndNil(FGutter);
}

String TSynEdit::DocumentText() const { return FEditor ? RawDocumentText(FEditor->document()) : FText; }

String TSynEdit::Text() const {
  if (std::optional<String> t = static_cast<TSynEditLines*>(FLines)->PendingText()) return *t;
  return DocumentText();
}

void TSynEdit::SetText(const String& AValue) {
  static_cast<TSynEditLines*>(FLines)->DocumentChanged();
  FOneEmptyLine = false;
  if (FEditor) FEditor->setPlainText(Q(AValue));
  else FText = AValue;
}

void TSynEdit::CreateWnd() {
  TWinControl::CreateWnd();
  auto* edit = new TSynPlainTextEdit(this, Widget());
  FEditor = edit;
  auto* layout = new QHBoxLayout(Widget());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit);
  Widget()->setFocusProxy(edit);
  edit->setFrameShape(QFrame::NoFrame);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit->setPlainText(Q(FText));
  FText.clear();
  edit->Gutter = new TSynGutterWidget(edit);
  auto gutter = [edit] { edit->UpdateGutter(); };
  QObject::connect(edit, &QPlainTextEdit::blockCountChanged, edit, gutter);
  QObject::connect(edit, &QPlainTextEdit::updateRequest, edit, [edit](const QRect& R, int DY) {
    if (DY) edit->Gutter->scroll(0, DY);
    else edit->Gutter->update(0, R.y(), edit->Gutter->width(), R.height());
  });
  QObject::connect(edit->verticalScrollBar(), &QScrollBar::sliderMoved, edit, [this, edit](int AValue) {
    if (FOptions.Contains(eoShowScrollHint))
      QToolTip::showText(QCursor::pos(), QString("Top Line: %1").arg(AValue + 1), edit);
  });
  QObject::connect(edit->document(), &QTextDocument::contentsChange, edit, [edit](int, int ARemoved, int AAdded) {
    if (ARemoved || AAdded) {
      edit->TextEdited = true;
      edit->TypingRun = false;
    }
  });
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this, edit] {
    // Colours alone change neither the lines nor what OnChange tells.
    if (!edit->TextEdited) return;
    edit->TextEdited = false;
    static_cast<TSynEditLines*>(FLines)->DocumentChanged();
    FOneEmptyLine = false;
    if (OnChange) OnChange(this);
  });
  gutter();
  ApplyFont();
  ApplyOptions();
  AttachHighlighter();
  VCLDetail::HostWidgetInput(this, edit);
}

void TSynEdit::WMGetDlgCode(TMessage& M) {
  M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS | (FWantTabs ? LRESULT(DLGC_WANTTAB) : LRESULT(0));
}

void TSynEdit::DestroyWnd() {
  if (FEditor) FText = DocumentText();
  FEditor = nullptr;
  FHighlighterObject = nullptr; // goes with the document
  TWinControl::DestroyWnd();
}

void TSynEdit::ApplyFont() {
  if (!FEditor) return;
  FEditor->setFont(ToQFont(FFont, FFontSmoothing != fsmNone));
  QPalette p = FEditor->palette();
  p.setColor(QPalette::Base, ToQColor(FColor));
  p.setColor(QPalette::Text, ToQColor(FFont->Color()));
  FEditor->setPalette(p);
  FEditor->setTabStopDistance(QFontMetricsF(FEditor->font()).horizontalAdvance(' ') * 8);
}

void TSynEdit::ApplyOptions() {
  if (!FEditor) return;
  FEditor->setTabChangesFocus(!FWantTabs);
  FEditor->setReadOnly(FReadOnly);
  FEditor->setAcceptDrops(FOptions.Contains(eoDragDropEditing));
  QTextOption o = FEditor->document()->defaultTextOption();
  o.setFlags(FOptions.Contains(eoShowSpecialChars)
                 ? QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators
                 : QTextOption::Flags());
  FEditor->document()->setDefaultTextOption(o);
}

void TSynEdit::SetOptions(TSynEditorOptions AValue) {
  FOptions = AValue;
  ApplyOptions();
}

void TSynEdit::SetWantTabs(bool AValue) {
  FWantTabs = AValue;
  ApplyOptions();
}

void TSynEdit::SetReadOnly(bool AValue) {
  FReadOnly = AValue;
  ApplyOptions();
}

void TSynEdit::SetFontSmoothing(TSynFontSmoothMethod AValue) {
  FFontSmoothing = AValue;
  ApplyFont();
}

void TSynEdit::SetHighlighter(TSynCustomHighlighter* AValue) {
  if (FHighlighter == AValue) return;
  if (FHighlighter) {
    FHighlighter->RemoveEditor(this);
    FHighlighter->RemoveFreeNotification(this);
  }
  delete static_cast<TQtHighlighter*>(FHighlighterObject);
  FHighlighterObject = nullptr;
  FHighlighter = AValue;
  if (FHighlighter) {
    FHighlighter->AddEditor(this);
    FHighlighter->FreeNotification(this);
  }
  AttachHighlighter();
}

void TSynEdit::AttachHighlighter() {
  if (!FEditor || !FHighlighter || FHighlighterObject) return;
  FHighlighterObject = new TQtHighlighter(FEditor->document(), FHighlighter);
}

void TSynEdit::HighlighterChanged() {
  if (auto* h = static_cast<TQtHighlighter*>(FHighlighterObject)) h->rehighlight();
}

void TSynEdit::Notification(TComponent* AComponent, TOperation AOperation) {
  TWinControl::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FHighlighter) {
    delete static_cast<TQtHighlighter*>(FHighlighterObject);
    FHighlighterObject = nullptr;
    FHighlighter = nullptr;
  }
}

void TSynEdit::CMFontChanged(TMessage& M) {
  TWinControl::CMFontChanged(M);
  ApplyFont();
}

void TSynEdit::CMColorChanged(TMessage& M) {
  TWinControl::CMColorChanged(M);
  ApplyFont();
}

bool TSynEdit::Modified() const { return FEditor && FEditor->document()->isModified(); }

void TSynEdit::SelectAll() {
  if (FEditor) FEditor->selectAll();
}

void TSynEdit::CopyToClipboard() {
  if (FEditor) FEditor->copy();
}

void TSynEdit::CutToClipboard() {
  if (FEditor) FEditor->cut();
}

void TSynEdit::PasteFromClipboard() {
  if (FEditor) FEditor->paste();
}

// A read-only text is not changed by its undo history either.
void TSynEdit::Undo() {
  if (FEditor && !FReadOnly) FEditor->undo();
}

void TSynEdit::Redo() {
  if (FEditor && !FReadOnly) FEditor->redo();
}

bool TSynEdit::CanUndo() const { return FEditor && !FReadOnly && FEditor->document()->isUndoAvailable(); }

String TSynEdit::SelText() const {
  if (!FEditor) return {};
  // Qt separates the selected lines by U+2029.
  return FEditor->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n').toStdString();
}

TPoint TSynEdit::CaretXY() const {
  if (!FEditor) return {1, 1};
  const QTextCursor c = FEditor->textCursor();
  return {c.positionInBlock() + 1, c.blockNumber() + 1};
}

void TSynEdit::SetCaretXY(TPoint AValue) {
  if (!FEditor) return;
  const QTextDocument* d = FEditor->document();
  const QTextBlock b = d->findBlockByNumber(std::clamp(AValue.Y - 1, 0, d->blockCount() - 1));
  const QString line = b.text();
  int at = std::clamp(AValue.X - 1, 0, int(line.size()));
  // Never between the two halves of a character outside the basic plane.
  if (at > 0 && at < line.size() && line[at - 1].isHighSurrogate() && line[at].isLowSurrogate()) --at;
  QTextCursor c(b);
  c.setPosition(b.position() + at);
  FEditor->setTextCursor(c);
}

int32_t TSynEdit::TopLine() const { return FEditor ? FEditor->verticalScrollBar()->value() + 1 : 1; }

} // namespace Korvane
