// The headless-loading package: three C exports through which a program
// without the diagram editor creates a designer and a graph model over a root
// component and loads a saved diagram into it, ready to run.
//
// - Pinlace_CreateEditorDesigner(ARoot): a minimal designer whose edit root is
//   ARoot; Pinlace_CreateGraph(ADesigner): a graph model over it. Each answers
//   one reference that the host owns (Ref<T>::Attach it, or Release it), or
//   nil (a nil argument, a failure).
// - Pinlace_LoadGraph(AFileName, ADesigner, AGraph, AMode): loads the file
//   (a UTF-8 name) into AGraph through the editor package's diagram reader
//   (TRZEGraphPersistance, no old-format converter); ADesigner is taken and
//   not used. It answers false when the file is missing or refused, when
//   anything failed, and when any item was skipped. No exception crosses
//   these three.
// - The exports are also in the package descriptor under their unit-qualified
//   names ("@Korvane@Loaderinitialization@Utils@" + routine; call them
//   through their own types).
//
// The designer creates components owned by its edit root: CreateComponent
// tells its listeners AddCreateUndo, creates the class with the loading mark
// set before the constructor runs when asked (and the designing mark when the
// edit root is designing), names it after its type (the first character is
// dropped up to three times while the name has at least three characters and
// starts with two capitals: TWYFourier gives Fourier, TAB gives AB, TX stays)
// and, when the root already owns that name, uses GRZEGetUniqueName. The rest
// is the editor package's TRZERuntimeDesigner: its selection is always empty
// (selection strings too), it has no wire colours or component editors; pin,
// pin-list, dispatcher, notifier and lock calls go to the pin-and-wire
// runtime, as do owner properties and property names. Its component
// notifications go to its listeners in registration order.
//
// The graph model reads a JSON diagram itself (the mode is honoured): the
// edit root is marked designing exactly for dmDesign and loading while the
// walk runs inside the global-loading bracket. The walk takes every unit of
// "Units" and, after each unit's items, every graph of its "Sub Graphs" (the
// form units), whatever their type; in each, every item array ("Items" or
// "*", each repeat) and, depth first, the item arrays of every component item
// made. Every item of "Type" "Component" with "Name" and "Instance" is
// created (loading, and designing for dmDesign, before its constructor runs,
// owned by the edit root; one nested in a component item gets that component
// as its parent, as the editor's storage does); a name the root already has
// gets GRZEGetUniqueName from the class's base name and the rename is
// recorded. Once every component exists their properties are read
// (TSerialize, one rename map for all, so stored wires and references follow
// the renames), then pending wires are completed; a wire of this load still
// missing its far pin is dropped (so it never joins a later load's pin of
// that name) and reported like a skipped item; then the bracket ends (the
// components' Loaded runs: in dmDebug and dmExecute they start). An item
// whose class is not registered (or not a component), or that fails to be
// created, named or read, is skipped: the others still load (the items
// stored inside one that fails to be created are skipped with it; the name
// of each item so skipped then stands for nothing in this load, so what
// refers to it is dropped, never joined to an earlier load's component of
// that name nor to one of this load renamed to it); the items
// stored inside one that fails to be read and go with it when it is freed (a
// control's parts) are skipped with it, never read afterwards. A skipped item
// or dropped wire is reported, naming it and the reason, as one line on the
// standard error and through the model's error callback, and the load
// answers false. Whatever happens, no component of the root is left in the
// loading state.
// The older tag format (LoadFromStorage): each item restored with the edit
// root as main root and root component in the load's mode, a failing one
// skipped and reported; the "BINDINGS" text read into each pin binding
// manager the root owns directly. ComponentsLoaded calls Loaded of every
// component the root owns directly, the last first, ignoring failures;
// GetHostsideComponentByName finds a component the edit root owns directly by
// its exact name.
//
// While the package is loaded, component registrations only register the
// classes for streaming: its hooks go on the runtime's registration hook stack
// when it is initialised and come off when it is finalised (also when a host
// closes it with a plain dlclose).
//
// Main thread only.
#pragma once

#include "RZEditorTypes.h"

namespace Korvane {

extern "C" {
IRZEDesignerInterface* Pinlace_CreateEditorDesigner(TComponent* ARoot);
IRZEGraphModel* Pinlace_CreateGraph(IRZEDesignerInterface* ADesigner);
bool Pinlace_LoadGraph(const char* AFileName, IRZEDesignerInterface* ADesigner, IRZEGraphModel* AGraph,
                       TDesignMode AMode);
}

using TPinlaceCreateEditorDesignerFunc = IRZEDesignerInterface* (*)(TComponent*);
using TPinlaceCreateGraphFunc = IRZEGraphModel* (*)(IRZEDesignerInterface*);
using TPinlaceLoadGraphFunc = bool (*)(const char*, IRZEDesignerInterface*, IRZEGraphModel*, TDesignMode);

} // namespace Korvane
