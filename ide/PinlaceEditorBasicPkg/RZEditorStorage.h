// The JSON document of a diagram: what a graph writes of itself and reads
// back (file content, undo snapshot and clipboard text alike), the registry
// of box classes by item type name, and the bounds a document from outside
// (a file, a paste) is checked against before anything is built from it.
//
// The document of the root graph is { "Units": [ <graph> ] }; a graph object
// holds, in this order, "Type" (the edit root's IRZETypeName, else
// "Diagram"), "Name" (the edit root's name), "*" (the top-level boxes in box
// order), "Instance" (the edit root's properties, with auto-create on and
// MakePinlaceInstanceAttribute on its class), "Selection" (the designer's
// selection strings, when there are any) and, for the root graph only, "Sub
// Graphs" (one graph object per sub-graph). An item object holds "Type"
// ("Component", "State", "Remote_Link"), "Name", "X", "Y", then for a
// component box "Window" (as it was read), "Instance" (with auto-create on)
// and one "*" array for its nested boxes followed by one for each property
// box, depth first.
//
// Rules kept here:
// - Writing always serialises; a failure anywhere raises and no shortened
//   document is answered. Boxes are written with the empty option set; each
//   "Instance" with its writer's options plus ComponentType and Bindings.
// - Pin-binding managers are never written: they stay through every load and
//   each component's "Instance" carries its own bindings.
// - Reading takes every items array of an item ("Items" or "*", each repeat,
//   in document order). A component's properties are read once every
//   component of its array exists; a name already taken in the root gets a
//   unique one, recorded in the reader's rename map, and an empty name gets
//   a unique one, recorded nowhere.
// - An item named as the edit root, without "Instance", is the root's own
//   box: made where the item stands, whatever the root's class (a form unit's
//   form has a box it made when the unit was added). A sub-graph's root, made
//   by its type's factory under a name of the factory's, takes the stored
//   "Name" (when not empty) before its items are read; a name it cannot take
//   (not a valid name, one its owner holds) is reported and the made one kept.
// - An item that cannot be read (unknown type, no name, an unregistered or
//   non-component class, a bad member) is skipped and reported through the
//   graph's error callback with its name and class; the others still load.
//   A skipped item leaves nothing behind: the components it (and its nested
//   items) made go again.
// - Reading into the components there: a document whose items are all
//   component items with names unique in it, read while no state-dispatcher or
//   remote-label box stands, keeps each top-level component whose item has
//   the same name and class, no nested items and no hosted window, no
//   owned component with a box of its own (a child its properties' read
//   made from "Children", which its item does not store), and is
//   the item its box writes as it stands (compared with the document the
//   diagram writes now when the load is told it, as an undo step's is; else,
//   in design, with the document the graph last wrote whole while no box,
//   pin or wire changed and no edit was reported since, ItemModified,
//   GraphModified or SetModified; else with what the box would write: a
//   change made behind the editor's back, unreported, is seen only by the
//   next write), as long as at least half of the items
//   are kept. Its component, box, pin points and wires stay (pointers to them
//   stay valid); the other components and boxes go and their items are read
//   as ever; a kept pin's stored wires into a component that went are made
//   again in their stored order; components and boxes then stand in the
//   order a fresh read makes them (the boxes the items' properties' reads
//   make, "Children", after every item's own), and so do the diagram's wires, each
//   sending pin's wires and the sources of each input that takes several (a
//   fresh read joins each sending pin's wires as its component is read, a
//   wire into a pin made only by a later component's read, a binding's or a
//   list's pin beyond its first count, once all is read: after the pin's
//   other wires, whatever the stored order; any other pin, published or
//   not, in a property group or not, is made with its component; the wires
//   still waiting for such a pin are joined before any is put in order). When
//   the last load left the wires so and nothing changed since, and the kept
//   components stand in the document's order, only the wires made during the
//   read are placed among the others (found by halving) and only the inputs
//   and sending pins they or the items read touch get their wires put in order. The
//   diagram then writes what a fresh read of the document would write. Any other document is read by freeing
//   everything and making it again.
// - A read that frees everything and makes it again leaves the top-level
//   boxes in the order of their items: a state dispatcher's box, made only
//   when a pin's read joins its group, takes its item's place among the
//   component boxes, so that the diagram writes the order it read.
// - Coordinates are clamped to +-RZEMaxCoordinate when read, stored window
//   sizes to 0..RZEMaxWindowSize. A top-level box's "X" and "Y" are its place
//   less the graph's FDocumentShift (the shift a view's drawing-size
//   calculation gave every box), read back with it added: an unedited
//   diagram writes the places it read, however a view shifted it.
// - A paste finds by name only the boxes it made (a state dispatcher's box
//   comes with its pasted component); a box that was there before is never
//   moved or selected by it. A paste joins only the pins of what it pasted: a
//   wire it names to a pin that was there before is not made.
// - A sub-graph whose "Type" has no registered factory is kept as read and
//   written back, as read (every member copied whole), after the sub-graphs
//   that were made.
// - Main thread only.
#pragma once

#include "RZEditorComponent.h"

namespace Korvane {

constexpr int32_t RZEMaxCoordinate = 1000000;
constexpr int32_t RZEMaxWindowSize = 8192;
// Bounds of a document from outside: items in one array and in all, bytes of
// one string (member names included), bytes of a file, and the pins the
// stored counts of pin lists ask for in all (the "Count" of a property's
// object in an "Instance": a list that makes its own pins).
constexpr int32_t RZEMaxItems = 100000;
constexpr int64_t RZEMaxStoredPins = int64_t(RZEMaxItems) * 16;
constexpr size_t RZEMaxStringLength = size_t(8) << 20;
constexpr int64_t RZEMaxFileSize = int64_t(64) << 20;

// A box class's reading entry: finds or creates the box an item describes
// (AResult), true when there is one to read its own members.
using TRZELoadInstanceFunc = bool (*)(TRZEGraph* AGraph, TComponent* AMainRoot, TRZESelectableObject*& AResult,
                                      TRZEDeferredReaders& AInstanceReaders, bool ACreateComponents,
                                      const String& AName, IReader* AReader, TComponent* AOwner);

// The registry of box classes: each under a name (the item type of the JSON
// document), with its reading entry and the storage item class of the tag
// format. The component ("Component", TRZEComponentStorageItem),
// state-dispatcher ("State", TRZEDispatcherStorageItem) and remote-label
// ("Remote_Link", TRZEProxiLabelStorageItem) boxes are registered from the start.
void RegisterBasicStorageItem(TClass AItemClass, const String& AName, TClass AStorageItemClass,
                              TRZELoadInstanceFunc ALoad);
// Under the box class's item type name (its NameAttribute, or its class name).
void RegisterStorageItem(TClass AItemClass, TClass AStorageItemClass, TRZELoadInstanceFunc ALoad);
// The first box class registered under that exact name.
bool GetProxyItemClass(const String& AID, TClass& AItemClass, TRZELoadInstanceFunc& ALoad);
bool GetBasicProxyItemClass(const String& AID, TClass& AItemClass);
// The registered storage item classes, in order.
std::vector<TClass> RegisteredStorageItemClasses();
// The text of a class's NameAttribute, or its class name.
String RZEItemTypeName(TClass AClass);
// The base of a new component name: GetClassNameBase (scope, "T" and library prefix dropped).
String RZEComponentNameBase(TClass AClass);

// False, with the reason, when a document from outside exceeds the bounds
// above. Classes are checked item by item while reading.
bool RZECheckDocumentBounds(IJsonElement* ADocument, String& AError);

} // namespace Korvane
