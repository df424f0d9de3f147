#pragma once
// The program's forms and data modules, created in their order at start and
// freed at the end.
class QObject;

// Makes the shell's pictures (logo, backgrounds, button pictures) available.
void InitShellResources();

// Sets up the application object for the utility: its name, and the rule that
// closing the main window (and nothing else) ends the message loop. The
// application title is the main window's caption, which names the utility:
// the main window owns the task-bar entry. No display name is set, so that
// every window's caption is exactly its form's.
// Failure reports of the foundation show in its dialogs from then on.
void SetUpApplication();

// Creates the main window frmVSR000 (its create handler runs now), then the
// data modules cData, vData, mData, sData, tData and cfgData, owned by owner.
void CreateApplicationForms(QObject *owner);

// The data modules alone, in their order, owned by owner.
void CreateDataModules(QObject *owner);

// Frees the main window, then the data modules in the reverse order of their
// creation, and empties their globals.
void FreeApplicationForms();
