// The layer's component and collection item classes, registered by name when the application
// is initialized: a reader of the classic component stream makes each
// stored object's class from its name (FindClass). (Not while the library
// loads: the classes' own static parts may not be made yet then.)
#include "System.Classes.h"
#include "Vcl.ActnList.h"
#include "Vcl.Buttons.h"
#include "Vcl.CheckLst.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Dialogs.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.Grids.h"
#include "Vcl.ImgList.h"
#include "Vcl.Menus.h"
#include "Vcl.Samples.Spin.h"
#include "Vcl.StdCtrls.h"

#include "Vcl.Widget.h"

namespace Korvane::VCLDetail {

void RegisterLayerClasses() {
  RegisterClasses({
      // Forms and containers.
      ClassOf<TForm>(), ClassOf<TFrame>(), ClassOf<TPanel>(), ClassOf<TGroupBox>(), ClassOf<TScrollBox>(),
      ClassOf<TPageControl>(), ClassOf<TTabSheet>(), ClassOf<TTabControl>(), ClassOf<THintWindow>(),
      // Standard controls.
      ClassOf<TButton>(), ClassOf<TBitBtn>(), ClassOf<TSpeedButton>(), ClassOf<TLabel>(), ClassOf<TEdit>(),
      ClassOf<TMemo>(), ClassOf<TCheckBox>(), ClassOf<TRadioButton>(), ClassOf<TComboBox>(),
      ClassOf<TListBox>(), ClassOf<TCheckListBox>(), ClassOf<TSpinEdit>(), ClassOf<TPaintBox>(),
      ClassOf<TImage>(), ClassOf<TShape>(), ClassOf<TSplitter>(),
      // Common controls and grids.
      ClassOf<TTrackBar>(), ClassOf<TProgressBar>(), ClassOf<TListView>(), ClassOf<TTreeView>(),
      ClassOf<TMonthCalendar>(), ClassOf<TStatusBar>(), ClassOf<TUpDown>(), ClassOf<TDrawGrid>(),
      ClassOf<TStringGrid>(),
      // Components without a window.
      ClassOf<TTimer>(), ClassOf<TMainMenu>(), ClassOf<TPopupMenu>(), ClassOf<TMenuItem>(), ClassOf<TAction>(),
      ClassOf<TActionList>(), ClassOf<TImageList>(), ClassOf<TCustomHint>(), ClassOf<TOpenDialog>(),
      ClassOf<TSaveDialog>(), ClassOf<TOpenPictureDialog>(), ClassOf<TSavePictureDialog>(),
      ClassOf<TColorDialog>(), ClassOf<TFontDialog>(), ClassOf<TPrintDialog>(), ClassOf<TPrinterSetupDialog>(),
      ClassOf<TFileOpenDialog>(), ClassOf<TFileSaveDialog>(),
      // Collection items, stored by class name.
      ClassOf<TListColumn>(), ClassOf<TStatusPanel>(), ClassOf<TFileTypeItem>(), ClassOf<TFavoriteLinkItem>(),
  });
}

} // namespace Korvane::VCLDetail
