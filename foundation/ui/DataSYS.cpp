/*
 * Builds the shared appearance presets, image lists, disabled actions, grid popup menu and timer
 * that forms reach through the global sData. The constructor first registers the compiled
 * resources and then fills the members in turn using small builders. StatusStyler and PanelStyler
 * pack colours and bevels into styler records. GridRepository makes fourteen numbered styles plus
 * a sheet that names them. NewAction and NewMenuItem create the actions, which the module or its
 * menu owns. The destructor clears sData only when it points to this instance.
 */
#include "DataSYS.h"

#include "platform/ui/Fonts.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

// This file never assigns the global; it only clears it in the destructor. Users such as the
// System Error dialog test it for null before use.
TsData *sData = nullptr;

void InitFoundationResources()
{
    // The static flag makes every call after the first do nothing. Both TsData and the System
    // Error dialog call this function.
    static bool done = false;
    if (!done) {
        // Registers the compiled resource set, so that ":/images/..." paths can be found.
        Q_INIT_RESOURCE(velorin);
        done = true;
    }
}

namespace {

// Packs a border colour, light and dark panel appearances and a separator colour into one
// status-bar styler.
TAdvOfficeStatusBarStyler StatusStyler(QColor border, TStatusPanelAppearance light,
                                       TStatusPanelAppearance dark, QColor separator)
{
    TAdvOfficeStatusBarStyler s;
    s.BorderColor = border;
    s.PanelAppearanceLight = light;
    s.PanelAppearanceDark = dark;
    s.SeparatorColor = separator;
    return s;
}

// Every panel styler gets bevel width 1, a plain Tahoma 8 body font and a bold Tahoma 8 caption
// font in black. PlatformFont maps Tahoma to DejaVu Sans with a condensed stretch. Callers may
// override a field afterwards.
TAdvPanelStyler PanelStyler(const QString &name, QColor color, QColor colorTo, TBevel inner,
                            TBevel outer, QColor fontColor, QColor captionColor)
{
    TAdvPanelStyler s;
    s.Name = name;
    s.Color = color;
    s.ColorTo = colorTo;
    s.BevelInner = inner;
    s.BevelOuter = outer;
    s.BevelWidth = 1;
    s.Font = PlatformFont(QStringLiteral("Tahoma"), 8);
    s.FontColor = fontColor;
    s.CaptionColor = captionColor;
    s.CaptionFont = PlatformFont(QStringLiteral("Tahoma"), 8, true);
    s.CaptionFontColor = QColor(0, 0, 0);
    return s;
}

// A grid repository of fourteen styles (one per part of a table view) and
// its style sheet.
TcxStyleRepository GridRepository(const QString &name, int firstStyle, const QString &sheetName,
                                  QColor header, QColor content, QColor contentOdd, QColor selection)
{
    // The order of these names fixes the style numbers: part i becomes cxStyle(firstStyle + i).
    // With firstStyle 15, "Header" at index 8 becomes cxStyle23.
    static const char *const parts[14] = {
        "Background", "Content", "ContentEven", "ContentOdd", "FilterBox", "Footer", "Group",
        "GroupByBox", "Header", "Inactive", "IncSearch", "Indicator", "Preview", "Selection"};
    TcxStyleRepository repo;
    repo.Name = name;
    TcxGridTableViewStyleSheet sheet;
    sheet.Name = sheetName;
    const QFont plain = PlatformFont(QStringLiteral("Tahoma"), 8);
    const QFont bold = PlatformFont(QStringLiteral("Tahoma"), 8, true);
    for (int i = 0; i < 14; ++i) {
        const QString part = QLatin1String(parts[i]);
        TcxStyle style;
        style.Name = QStringLiteral("cxStyle%1").arg(firstStyle + i);
        style.Font = plain;
        style.TextColor = QColor(0, 0, 0);
        // Every part starts as plain black text on the content colour, and the branches below
        // override only what differs. ContentEven, Background and FilterBox keep these defaults.
        style.Color = content;
        if (part == QLatin1String("Header") || part == QLatin1String("Footer")
            || part == QLatin1String("Group") || part == QLatin1String("GroupByBox")
            || part == QLatin1String("Indicator")) {
            // Header-like parts share the header colour and bold font.
            style.Color = header;
            style.Font = bold;
        } else if (part == QLatin1String("ContentOdd")) {
            style.Color = contentOdd;
        } else if (part == QLatin1String("Selection") || part == QLatin1String("IncSearch")) {
            style.Color = selection;
            // Selection and incremental search show white text on the selection colour.
            style.TextColor = QColor(255, 255, 255);
        } else if (part == QLatin1String("Inactive")) {
            // Inactive is the same grey in every repository, whatever colours are passed in.
            style.Color = QColor(192, 192, 192);
        } else if (part == QLatin1String("Preview")) {
            style.TextColor = QColor(8, 55, 114);
        }
        repo.Styles.append(style);
        // The sheet refers to each style by name, so a part and its style are linked only through
        // that string.
        sheet.Parts.append({part, style.Name});
    }
    repo.StyleSheets.append(sheet);
    return repo;
}

QAction *NewAction(QObject *owner, QList<QAction *> &list, const char *name, const QKeySequence &shortcut)
{
    // The action is parented to owner, so Qt deletes it with the module; the list holds only
    // pointers.
    auto *a = new QAction(owner);
    a->setObjectName(QLatin1String(name));
    a->setShortcut(shortcut);
    a->setEnabled(false); // no handler: the action has no effect
    list.append(a);
    return a;
}

QAction *NewMenuItem(QMenu *menu, const char *name, const QString &caption, int imageIndex)
{
    // An empty caption makes a separator, which still gets the name and image index.
    QAction *a = caption.isEmpty() ? menu->addSeparator() : menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    // The image index is kept as a dynamic property named ImageIndex; -1 is passed for the
    // separators.
    a->setProperty("ImageIndex", imageIndex);
    return a;
}

} // namespace

TsData::TsData(QObject *owner) : QObject(owner)
{
    // Registration comes before any ":/images" path below is used.
    InitFoundationResources();
    setObjectName(QStringLiteral("sData"));

    // Image lists: the pictures this system draws itself.
    MainImages.SetImageFile(28, QStringLiteral(":/images/main_028.png"));
    MainImages.SetImageFile(29, QStringLiteral(":/images/main_029.png"));
    MainImages.SetImageFile(49, QStringLiteral(":/images/main_049.png"));
    MainImages.SetImageFile(50, QStringLiteral(":/images/main_050.png"));
    MainImages.SetImageFile(72, QStringLiteral(":/images/main_072.png"));
    // Index 91 is the picture the System Error dialog puts on its Close button.
    MainImages.SetImageFile(91, QStringLiteral(":/images/main_091.png"));
    MainImages.SetImageFile(101, QStringLiteral(":/images/main_101.png"));
    KeyBoardBlue.SetImageFile(8, QStringLiteral(":/images/keyboardblue_008.png"));
    // Images24x24 is declared as 32 x 32, so it is given the images32 files.
    Images24x24.SetImageFile(0, QStringLiteral(":/images/images32_000.png"));
    Images24x24.SetImageFile(8, QStringLiteral(":/images/images32_008.png"));

    // Status-bar stylers.
    StatusBarWhite = StatusBarWhiteLook();
    const QColor black(0, 0, 0);
    // The two brace lists are the light and dark panel appearances, in the order that StatusStyler
    // takes them.
    MessageOfficeBar = StatusStyler(QColor(0, 0, 128),
                                    {QColor(0, 0, 128), QColor(255, 255, 255), QColor(220, 232, 250), black, true},
                                    {QColor(0, 0, 128), QColor(164, 194, 240), QColor(88, 128, 200), black, true},
                                    QColor(0, 0, 128));
    StatusBarLuna = StatusStyler(QColor(101, 147, 207),
                                 {QColor(101, 147, 207), QColor(227, 239, 255), QColor(175, 210, 255), black, false},
                                 {QColor(101, 147, 207), QColor(121, 162, 222), QColor(76, 124, 196), QColor(255, 255, 255), false},
                                 QColor(101, 147, 207));
    HeadOfficeBar = StatusStyler(QColor(58, 94, 164),
                                 {QColor(58, 94, 164), QColor(255, 255, 255), QColor(232, 238, 248), black, true},
                                 {QColor(58, 94, 164), QColor(90, 124, 190), QColor(58, 94, 164), QColor(255, 255, 255), true},
                                 QColor(58, 94, 164));
    StatusBarRed = StatusStyler(QColor(128, 0, 0),
                                {QColor(192, 0, 0), QColor(255, 230, 230), QColor(255, 180, 180), black, true},
                                {QColor(128, 0, 0), QColor(230, 60, 60), QColor(160, 0, 0), QColor(255, 255, 255), true},
                                QColor(128, 0, 0));

    // Panel stylers. White: plain white, raised inner and lowered outer bevel.
    PanelStylerWhite = PanelStyler(QStringLiteral("PanelStylerWhite"), QColor(255, 255, 255), QColor(),
                                   TBevel::bvRaised, TBevel::bvLowered, QColor(72, 70, 68),
                                   QColor(255, 255, 255));
    // Replaces the caption font that PanelStyler set; the other styler presets keep bold Tahoma 8.
    PanelStylerWhite.CaptionFont = PlatformFont(QStringLiteral("Arial Narrow"), 9);
    // Silver: near-white, lowered inner and raised outer bevel.
    PanelStylerSilver = PanelStyler(QStringLiteral("PanelStylerSilver"), QColor(248, 250, 252), QColor(),
                                    TBevel::bvLowered, TBevel::bvRaised, QColor(8, 55, 114),
                                    QColor(219, 224, 232));
    // Short names used by the uniform presets below, each of which passes inner bevel, outer
    // bevel, font colour and caption colour.
    const TBevel none = TBevel::bvNone, raised = TBevel::bvRaised, lowered = TBevel::bvLowered;
    const QColor dark(72, 70, 68), white(255, 255, 255);
    PanelStylerBlue = PanelStyler(QStringLiteral("PanelStylerBlue"), QColor(221, 234, 252), QColor(173, 201, 240), none, raised, dark, QColor(58, 94, 164));
    PanelStylerLuna = PanelStyler(QStringLiteral("PanelStylerLuna"), QColor(227, 239, 255), QColor(175, 210, 255), none, raised, dark, QColor(101, 147, 207));
    PanelStylerOrange = PanelStyler(QStringLiteral("PanelStylerOrange"), QColor(255, 239, 214), QColor(255, 200, 128), none, raised, dark, QColor(240, 150, 40));
    PanelStylerYellow = PanelStyler(QStringLiteral("PanelStylerYellow"), QColor(255, 255, 204), QColor(), none, raised, dark, QColor(255, 240, 150));
    PanelStylerBackground = PanelStyler(QStringLiteral("PanelStylerBackground"), QColor(236, 239, 244), QColor(), none, none, dark, QColor(219, 224, 232));
    pnlStylerPopUp = PanelStyler(QStringLiteral("pnlStylerPopUp"), QColor(255, 255, 255), QColor(236, 239, 244), none, raised, dark, QColor(58, 94, 164));
    PanelStylerMain = PanelStyler(QStringLiteral("PanelStylerMain"), QColor(244, 244, 244), QColor(), lowered, raised, dark, QColor(219, 224, 232));
    PanelStylerGreen = PanelStyler(QStringLiteral("PanelStylerGreen"), QColor(213, 255, 213), QColor(150, 220, 150), none, raised, dark, QColor(60, 150, 60));
    PanelStylerAdmin = PanelStyler(QStringLiteral("PanelStylerAdmin"), QColor(58, 94, 164), QColor(), none, raised, white, QColor(8, 55, 114));
    pnlButtonGrey = PanelStyler(QStringLiteral("pnlButtonGrey"), QColor(240, 240, 240), QColor(200, 200, 200), none, raised, dark, QColor(192, 192, 192));
    PanelStylerRed = PanelStyler(QStringLiteral("PanelStylerRed"), QColor(255, 166, 166), QColor(), none, raised, dark, QColor(192, 0, 0));
    PanelStylerCyan = PanelStyler(QStringLiteral("PanelStylerCyan"), QColor(210, 250, 250), QColor(), none, raised, dark, QColor(0, 160, 160));
    PanelStylerBlack = PanelStyler(QStringLiteral("PanelStylerBlack"), QColor(32, 32, 32), QColor(), none, raised, white, QColor(0, 0, 0));
    PanelStylerSales = PanelStyler(QStringLiteral("PanelStylerSales"), QColor(255, 250, 235), QColor(), none, raised, dark, QColor(240, 220, 170));
    PanelStylerEmpties = PanelStyler(QStringLiteral("PanelStylerEmpties"), QColor(235, 245, 255), QColor(), none, raised, dark, QColor(180, 210, 240));
    pnlMenuGrey = PanelStyler(QStringLiteral("pnlMenuGrey"), QColor(224, 224, 224), QColor(), none, none, dark, QColor(192, 192, 192));

    // Pager stylers.
    PageStylerWhite.Name = QStringLiteral("PageStylerWhite");
    PageStylerWhite.Preset = QStringLiteral("psOffice2010Silver");
    PageStylerWhite.PageColor = QColor(255, 255, 255);
    PageStylerWhite.PageColorTo = QColor(236, 239, 244);
    PageStylerWhite.TabFont = PlatformFont(QStringLiteral("Arial Narrow"), 9, true);
    PageStylerWhite.TabTextColor = QColor(0, 0, 0);
    PageStylerWhite.TabColor = QColor(236, 239, 244);
    PageStylerWhite.TabColorTo = QColor(218, 224, 233);
    PageStylerWhite.TabSelectedColor = QColor(255, 255, 255);
    PageStylerWhite.BorderColor = QColor(167, 171, 176);
    // PageStyler starts as a copy of PageStylerWhite, and only the name, preset, page colours, tab
    // font and border are replaced. It therefore keeps the white styler's tab colours and tab text
    // colour.
    PageStyler = PageStylerWhite;
    PageStyler.Name = QStringLiteral("PageStyler");
    PageStyler.Preset = QStringLiteral("psOffice2007Luna");
    PageStyler.PageColor = QColor(227, 239, 255);
    PageStyler.PageColorTo = QColor(175, 210, 255);
    PageStyler.TabFont = PlatformFont(QStringLiteral("Tahoma"), 8);
    PageStyler.BorderColor = QColor(101, 147, 207);

    // Menu stylers.
    MenuStylerBlue = {QStringLiteral("MenuStylerBlue"), QColor(246, 246, 246), QColor(255, 238, 194),
                      QColor(255, 213, 140), QColor(221, 234, 252),
                      PlatformFont(QStringLiteral("Tahoma"), 8), QColor(0, 0, 0)};
    // The fields follow the order of the menu styler's aggregate members: name, then four colours,
    // font and text colour.
    MenuStylerWhite = {QStringLiteral("MenuStylerWhite"), QColor(255, 255, 255), QColor(232, 239, 247),
                       QColor(214, 227, 242), QColor(240, 240, 240),
                       PlatformFont(QStringLiteral("Tahoma"), 8), QColor(0, 0, 0)};

    // Grid style repositories.
    cxDBGridStyler = GridRepository(QStringLiteral("cxDBGridStyler"), 1, QStringLiteral("cxGridStyler"),
                                    QColor(219, 224, 232), QColor(255, 255, 255), QColor(242, 246, 252), QColor(58, 94, 164));
    // The first style numbers step by 14 (1, 15, 29, 43), so the style names of the four
    // repositories never overlap.
    cxDBGridStyler2 = GridRepository(QStringLiteral("cxDBGridStyler2"), 15, QStringLiteral("cxGridStyler2"),
                                     QColor(221, 234, 252), QColor(255, 255, 255), QColor(255, 255, 230), QColor(8, 55, 114));
    cxColumnStyler = GridRepository(QStringLiteral("cxColumnStyler"), 29, QStringLiteral("cxGridTableViewStyleSheet1"),
                                    QColor(236, 239, 244), QColor(255, 255, 255), QColor(245, 245, 245), QColor(72, 70, 68));
    cxDBGridStyler3 = GridRepository(QStringLiteral("cxDBGridStyler3"), 43, QStringLiteral("cxGridStyleSheet2"),
                                     QColor(213, 255, 213), QColor(255, 255, 255), QColor(240, 255, 240), QColor(0, 128, 64));

    // The action list.
    acAdd = NewAction(this, ActionList1, "acAdd", QKeySequence(Qt::Key_Insert));
    // Return, Delete and Escape are bound here, but the actions are disabled, so these keys are
    // not taken from the forms.
    acUpdate = NewAction(this, ActionList1, "acUpdate", QKeySequence(Qt::Key_Return));
    acDelete = NewAction(this, ActionList1, "acDelete", QKeySequence(Qt::Key_Delete));
    acExit = NewAction(this, ActionList1, "acExit", QKeySequence(Qt::Key_Escape));
    // An empty key sequence means this action has no shortcut.
    acGridCustom = NewAction(this, ActionList1, "acGridCustom", QKeySequence());
    acGridPrint = NewAction(this, ActionList1, "acGridPrint", QKeySequence());
    acGridExcel = NewAction(this, ActionList1, "acGridExcel", QKeySequence());
    acGridRestore = NewAction(this, ActionList1, "acGridRestore", QKeySequence());

    // The grid popup menu.
    m_mnuGrid = std::make_unique<QMenu>();
    // The menu has no Qt parent and is owned by m_mnuGrid; mnuGrid is a plain alias that stays
    // valid while this module lives.
    mnuGrid = m_mnuGrid.get();
    mnuGrid->setObjectName(QStringLiteral("mnuGrid"));
    // The image indexes refer to MainImages positions, stored on each item's property.
    CustomiseGrid1 = NewMenuItem(mnuGrid, "CustomiseGrid1", QStringLiteral("Customise Grid"), 44);
    // The separators N1 and N2 split the three commands into their own groups.
    N1 = NewMenuItem(mnuGrid, "N1", QString(), -1);
    PrintGrid1 = NewMenuItem(mnuGrid, "PrintGrid1", QStringLiteral("Print Grid"), 47);
    N2 = NewMenuItem(mnuGrid, "N2", QString(), -1);
    ExportGridtoExcell1 = NewMenuItem(mnuGrid, "ExportGridtoExcell1", QStringLiteral("Export Grid to Excell"), 99);

    // The timer: disabled, nothing connected.
    MsgTimer = new QTimer(this);
    // The interval is 1000 ms, but the timer is never started or connected here.
    MsgTimer->setObjectName(QStringLiteral("MsgTimer"));
    MsgTimer->setInterval(1000);
}

TsData::~TsData()
{
    // The global is cleared only if it points here, so destroying a second instance leaves sData
    // intact.
    if (sData == this)
        sData = nullptr;
}
