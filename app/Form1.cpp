#include "app/Form1.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "app/DirList.h"
#include "app/DriveList.h"
#include "app/FileList.h"
#include "app/KeyTranslation.h"
#include "app/WindowPlacement.h"
#include "core/FileKinds.h"
#include "talk/Timeline.h"

namespace mumblo {

namespace {

// The face on the window's icon: a yellow head with eyes and an open mouth.
QIcon makeIcon() {
    QIcon icon;
    for (int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal u = side / 16.0;
        p.setPen(QPen(Qt::black, u));
        p.setBrush(QColor(255, 220, 0));
        p.drawEllipse(QRectF(u, u, 14 * u, 14 * u));
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(5 * u, 5 * u, 1.6 * u, 2 * u));
        p.drawEllipse(QRectF(9.4 * u, 5 * u, 1.6 * u, 2 * u));
        p.setBrush(QColor(170, 0, 0));
        p.drawEllipse(QRectF(5.5 * u, 9.5 * u, 5 * u, 3 * u));
        icon.addPixmap(pixmap);
    }
    return icon;
}

QFont buttonFont() {
    QFont font(QStringLiteral("Comic Sans MS"));
    font.setPointSizeF(14.25);
    return font;
}

// The screens that show a control, one bit per screen number.
constexpr unsigned On(std::initializer_list<Screen> screens) {
    unsigned bits = 0;
    for (Screen screen : screens) {
        bits |= 1u << ScreenNumber(screen);
    }
    return bits;
}
constexpr unsigned kNever = 0;

// The size and place the window is created with; Load then sets its width and centres it.
constexpr QSize kCreatedSize(690, 400);
constexpr QPoint kCreatedPosition(80, 112);
// The outer width, frame included, that Load gives the window.
constexpr int kOuterWidthTwips = 6000;
// The screen assumed when the toolkit reports none.
constexpr QSize kFallbackScreen(1024, 768);

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Where each control lies, what it says, and the screens that show it.
struct ButtonLayout {
    const char* caption;
    QRect geometry;
    bool shownBeforeLoad;
    unsigned screens;
};
const ButtonLayout kButtonLayout[7] = {
    {"Create", {64, 160, 265, 41}, false, On({Screen::MainMenu})},
    {"Play", {64, 208, 265, 41}, false, On({Screen::MainMenu})},
    {"Choose Two Pics Then Click Here", {48, 312, 305, 49}, true, On({Screen::ChoosePictures})},
    {"Choose a *.wav file and Click Here", {48, 312, 305, 49}, false, On({Screen::ChooseSound})},
    {"Start", {304, 352, 97, 49}, true, On({Screen::RecordTalk})},
    {"Save It!", {16, 176, 217, 33}, true, On({Screen::SaveTalk})},
    {"Play", {48, 312, 305, 49}, false, On({Screen::OpenTalk})},
};

struct LabelLayout {
    const char* text;
    QRect geometry;
    bool sizedToText;
    unsigned screens;
};
const LabelLayout kLabelLayout[3] = {
    {"Visit the maker's web site", {35, 7, 329, 26}, true, On({Screen::MainMenu})},
    {"to get freeware written for you, for free!", {14, 35, 370, 26}, true, On({Screen::MainMenu})},
    {"Loading.....", {152, 160, 81, 33}, false, kNever},
};

constexpr QRect kText1Geometry(16, 144, 217, 25);
constexpr unsigned kText1Screens = On({Screen::SaveTalk});
constexpr QRect kPicture1Geometry(0, 0, 401, 401);

struct PaneLayout {
    QRect drive;
    QRect dir;
    QRect file;
    unsigned screens;
};
// The upper pane chooses every kind of file; the lower one only the second picture of a set.
const PaneLayout kPaneLayout[2] = {
    {{16, 11, 217, 21},
     {16, 35, 217, 107},
     {240, 10, 145, 134},
     On({Screen::ChoosePictures, Screen::ChooseSound, Screen::SaveTalk, Screen::OpenTalk})},
    {{16, 153, 217, 21}, {16, 177, 217, 107}, {240, 144, 145, 134}, On({Screen::ChoosePictures})},
};

// What entering a screen does to the file list and the window besides showing its controls.
struct ScreenEntry {
    std::string_view filePattern;  // File1's pattern from now on; empty leaves it as it is
    bool keepsWindowPicture;       // the frame copied onto the window stays
};
constexpr ScreenEntry EntryOf(Screen screen) {
    switch (screen) {
        case Screen::ChoosePictures:
            return {kBitmapPattern, false};
        case Screen::ChooseSound:
            return {kWavePattern, false};
        case Screen::RecordTalk:
            return {{}, true};
        case Screen::SaveTalk:
            return {kEveryFilePattern, false};
        case Screen::OpenTalk:
            return {kTalkPattern, false};
        case Screen::PlayTalk:
            return {kTalkPattern, false};
        case Screen::MainMenu:
            break;
    }
    return {{}, false};
}

}  // namespace

Form1::Form1(QWidget* parent)
    : QWidget(parent),
      state_(std::make_unique<AppState>()),
      picture_(kPictureSide, kPictureSide, QImage::Format_RGB32),
      frames_(state_->PictureStore, picture_, [this] {
          hasPicture_ = true;
          update(QRect(0, 0, kPictureSide, kPictureSide));
      }) {
    // The buttons' font family is not installed on Linux; its metric-compatible free
    // counterpart stands in for it.
    QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));

    setWindowTitle(QStringLiteral("Mumblo v1.5"));
    setWindowIcon(makeIcon());
    // Fixed single border, close box and system menu, no minimise or maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(kWindowBackground));
    setPalette(pal);
    setAutoFillBackground(true);
    setFixedSize(kCreatedSize);
    move(kCreatedPosition);
    picture_.fill(kWindowBackground);

    createControls();
}

Form1::~Form1() = default;

void Form1::createControls() {
    const QFont font = buttonFont();
    for (int i = 0; i < 7; ++i) {
        const ButtonLayout& layout = kButtonLayout[i];
        auto* button = new QPushButton(QString::fromUtf8(layout.caption), this);
        button->setObjectName(QStringLiteral("Command%1").arg(i + 1));
        button->setGeometry(layout.geometry);
        button->setFont(font);
        button->setAutoDefault(false);
        button->setVisible(layout.shownBeforeLoad);
        command_[i] = button;
    }
    for (int i = 0; i < 3; ++i) {
        const LabelLayout& layout = kLabelLayout[i];
        auto* label = new QLabel(QString::fromUtf8(layout.text), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setFont(font);
        label->setGeometry(layout.geometry);
        label->setAttribute(Qt::WA_TranslucentBackground);
        if (layout.sizedToText) {
            label->adjustSize();
        }
        label_[i] = label;
    }

    text1_ = new QLineEdit(QStringLiteral("Write Name Here! No full stops!"), this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setGeometry(kText1Geometry);

    for (int i = 0; i < 2; ++i) {
        const PaneLayout& layout = kPaneLayout[i];
        Pane& pane = pane_[i];
        const QString number = QString::number(i + 1);
        pane.drive = new DriveList(this);
        pane.drive->setObjectName(QStringLiteral("Drive") + number);
        pane.drive->setGeometry(layout.drive);
        pane.dir = new DirList(this);
        pane.dir->setObjectName(QStringLiteral("Dir") + number);
        pane.dir->setGeometry(layout.dir);
        pane.file = new FileList(this);
        pane.file->setObjectName(QStringLiteral("File") + number);
        pane.file->setGeometry(layout.file);
    }
    // Each pane keeps its lists in step from left to right; the two panes never touch. A folder
    // opened across a mount point shows its own drive in the drive list.
    for (const Pane& pane : pane_) {
        connect(pane.drive, &DriveList::driveChanged, pane.dir, &DirList::setPath);
        connect(pane.dir, &DirList::pathChanged, pane.file, &FileList::setPath);
        connect(pane.dir, &DirList::pathChanged, pane.drive, &DriveList::showDriveOf);
    }
    // Opening the start folder also shows its drive, through the connections above.
    const QString start = QDir::currentPath();
    for (const Pane& pane : pane_) {
        pane.dir->setPath(start);
    }

    picture1_ = new QWidget(this);
    picture1_->setObjectName(QStringLiteral("Picture1"));
    picture1_->setGeometry(kPicture1Geometry);
    picture1_->hide();

    // Focus order: the controls' tab indices 0 to 17.
    const QList<QWidget*> tabOrder = {
        command_[0],  command_[1],   picture1_,      pane_[0].drive, pane_[0].file, command_[2],
        pane_[0].dir, pane_[1].file, pane_[1].drive, pane_[1].dir,   command_[4],   command_[5],
        text1_,       command_[3],   command_[6],    label_[0],      label_[1],     label_[2]};
    for (int i = 1; i < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }

    command_[4]->installEventFilter(this);

    timer1_ = new QTimer(this);
    timer2_ = new QTimer(this);
    for (QTimer* timer : {timer1_, timer2_}) {
        timer->setInterval(kTickMs);
        timer->setTimerType(Qt::PreciseTimer);
    }

    command4Caption_ = std::make_unique<ButtonCaption>(*command_[3]);
    command5Caption_ = std::make_unique<ButtonCaption>(*command_[4]);

    // The screen table: ShowScreen sets every control's visibility from it, in this order.
    for (int i = 0; i < 3; ++i) {
        shownOn_.push_back({label_[i], kLabelLayout[i].screens});
    }
    for (int i = 0; i < 7; ++i) {
        shownOn_.push_back({command_[i], kButtonLayout[i].screens});
    }
    shownOn_.push_back({text1_, kText1Screens});
    for (int i = 0; i < 2; ++i) {
        for (QWidget* list :
             {static_cast<QWidget*>(pane_[i].drive), static_cast<QWidget*>(pane_[i].dir),
              static_cast<QWidget*>(pane_[i].file)}) {
            shownOn_.push_back({list, kPaneLayout[i].screens});
        }
    }
    shownOn_.push_back({picture1_, kNever});
}

void Form1::Load(QSize screenSize) {
    if (screenSize.isEmpty()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        screenSize = screen ? screen->geometry().size() : kFallbackScreen;
    }
    // The outer width becomes 400 pixels, frame included; the height stays as created. Before
    // the first show the toolkit knows the frame only where the window system told it already.
    const int frameWidth = frameGeometry().width() - width();
    const int frameHeight = frameGeometry().height() - height();
    const int outerWidth = kOuterWidthTwips / kTwipsPerPixel;
    setFixedWidth(outerWidth - frameWidth);
    const int outerHeight = height() + frameHeight;
    move(CentredEdge(screenSize.width(), outerWidth),
         CentredEdge(screenSize.height(), outerHeight));

    state_->ScreenMode = ScreenNumber(Screen::MainMenu);
    ShowScreen();
}

void Form1::ShowScreen() {
    const std::optional<Screen> shown = ScreenOf(state_->ScreenMode);
    if (!shown) {
        return;
    }
    const Screen screen = *shown;
    const unsigned bit = 1u << ScreenNumber(screen);
    for (const ShownOn& row : shownOn_) {
        row.control->setVisible((row.screens & bit) != 0);
    }
    const ScreenEntry entry = EntryOf(screen);
    if (!entry.keepsWindowPicture) {
        clearWindow();
    }
    if (!entry.filePattern.empty()) {
        File1()->setPattern(ToQString(entry.filePattern));
    }
    switch (screen) {
        case Screen::ChoosePictures:
            state_->SetCount = 0;
            break;
        case Screen::RecordTalk:
            frames_.RenderPictureSets();
            frames_.PresentFrame(1, 1);
            state_->CurrentSet = 1;
            command_[4]->setFocus();
            break;
        default:
            break;
    }
    emit screenShown(screen);
}

// Exported talks show the window's background before their first frame, as playback does.
static_assert((Form1::kWindowBackground & 0xFFFFFFu) == kPlaybackBackground);

void Form1::changeScreen(Screen screen) {
    state_->ScreenMode = ScreenNumber(screen);
    ShowScreen();
}

QImage Form1::windowPicture() const {
    if (hasPicture_) {
        return picture_;
    }
    QImage blank(kPictureSide, kPictureSide, QImage::Format_RGB32);
    blank.fill(kWindowBackground);
    return blank;
}

void Form1::clearWindow() {
    hasPicture_ = false;
    update();
}

void Form1::paintEvent(QPaintEvent*) {
    if (hasPicture_) {
        QPainter painter(this);
        painter.drawImage(0, 0, picture_);
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    // A hidden control takes no input: a key released after the recording screen was left (the
    // one that answered the last question, say) must not reach the recording keys.
    if (watched == command_[4] && command_[4]->isVisible()) {
        if (event->type() == QEvent::KeyPress) {
            emit command5KeyDown(VirtualKeyCode(*static_cast<QKeyEvent*>(event)));
        } else if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat()) {
                emit command5KeyUp(VirtualKeyCode(*key));
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* event) {
    emit closing();
    event->accept();
}

}  // namespace mumblo
