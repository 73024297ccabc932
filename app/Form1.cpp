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
#include "app/WindowPlacement.h"
#include "export/TalkPictures.h"
#include "recording/KeyCodes.h"

namespace mumblo {

namespace {

constexpr int kTimerInterval = 50;  // ms, both timers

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

// The layout of one screen: a control shown or hidden, as a bit per screen (bit 1 = screen 1).
constexpr unsigned on(std::initializer_list<int> screens) {
    unsigned bits = 0;
    for (int s : screens) {
        bits |= 1u << s;
    }
    return bits;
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
    pal.setColor(QPalette::Window, QColor::fromRgb(kBackground));
    setPalette(pal);
    setAutoFillBackground(true);
    setFixedSize(690, 400);
    move(80, 112);
    picture_.fill(kBackground);

    createControls();
}

Form1::~Form1() = default;

void Form1::createControls() {
    const QFont font = buttonFont();
    struct ButtonSpec {
        const char* caption;
        QRect geometry;
        bool shown;
    };
    const ButtonSpec buttons[7] = {
        {"Create", {64, 160, 265, 41}, false},
        {"Play", {64, 208, 265, 41}, false},
        {"Choose Two Pics Then Click Here", {48, 312, 305, 49}, true},
        {"Choose a *.wav file and Click Here", {48, 312, 305, 49}, false},
        {"Start", {304, 352, 97, 49}, true},
        {"Save It!", {16, 176, 217, 33}, true},
        {"Play", {48, 312, 305, 49}, false},
    };
    for (int i = 0; i < 7; ++i) {
        auto* button = new QPushButton(QString::fromUtf8(buttons[i].caption), this);
        button->setObjectName(QStringLiteral("Command%1").arg(i + 1));
        button->setGeometry(buttons[i].geometry);
        button->setFont(font);
        button->setAutoDefault(false);
        button->setVisible(buttons[i].shown);
        command_[i] = button;
    }

    struct LabelSpec {
        const char* text;
        QRect geometry;
        bool autoSize;
    };
    const LabelSpec labels[3] = {
        {"Visit the maker's web site", {35, 7, 329, 26}, true},
        {"to get freeware written for you, for free!", {14, 35, 370, 26}, true},
        {"Loading.....", {152, 160, 81, 33}, false},
    };
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromUtf8(labels[i].text), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setFont(font);
        label->setGeometry(labels[i].geometry);
        label->setAttribute(Qt::WA_TranslucentBackground);
        if (labels[i].autoSize) {
            label->adjustSize();
        }
        label_[i] = label;
    }

    text1_ = new QLineEdit(QStringLiteral("Write Name Here! No full stops!"), this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setGeometry(16, 144, 217, 25);

    const QString start = QDir::currentPath();
    drive1_ = new DriveList(this);
    drive1_->setObjectName(QStringLiteral("Drive1"));
    drive1_->setGeometry(16, 11, 217, 21);
    dir1_ = new DirList(this);
    dir1_->setObjectName(QStringLiteral("Dir1"));
    dir1_->setGeometry(16, 35, 217, 107);
    file1_ = new FileList(this);
    file1_->setObjectName(QStringLiteral("File1"));
    file1_->setGeometry(240, 10, 145, 134);
    drive2_ = new DriveList(this);
    drive2_->setObjectName(QStringLiteral("Drive2"));
    drive2_->setGeometry(16, 153, 217, 21);
    dir2_ = new DirList(this);
    dir2_->setObjectName(QStringLiteral("Dir2"));
    dir2_->setGeometry(16, 177, 217, 107);
    file2_ = new FileList(this);
    file2_->setObjectName(QStringLiteral("File2"));
    file2_->setGeometry(240, 144, 145, 134);

    // Each pane keeps its lists in step from left to right; the two panes never touch.
    connect(drive1_, &DriveList::driveChanged, dir1_, &DirList::setPath);
    connect(dir1_, &DirList::pathChanged, file1_, &FileList::setPath);
    connect(drive2_, &DriveList::driveChanged, dir2_, &DirList::setPath);
    connect(dir2_, &DirList::pathChanged, file2_, &FileList::setPath);
    // A folder opened across a mount point shows its own drive in the drive list.
    connect(dir1_, &DirList::pathChanged, drive1_, &DriveList::showDriveOf);
    connect(dir2_, &DirList::pathChanged, drive2_, &DriveList::showDriveOf);
    // Opening the start folder also shows its drive, through the connections above.
    dir1_->setPath(start);
    dir2_->setPath(start);

    picture1_ = new QWidget(this);
    picture1_->setObjectName(QStringLiteral("Picture1"));
    picture1_->setGeometry(0, 0, 401, 401);
    picture1_->hide();

    // Focus order: the controls' tab indices 0 to 17.
    const QList<QWidget*> tabOrder = {command_[0], command_[1], picture1_, drive1_,     file1_,
                                      command_[2], dir1_,       file2_,    drive2_,     dir2_,
                                      command_[4], command_[5], text1_,    command_[3], command_[6],
                                      label_[0],   label_[1],   label_[2]};
    for (int i = 1; i < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }

    command_[4]->installEventFilter(this);

    timer1_ = new QTimer(this);
    timer2_ = new QTimer(this);
    for (QTimer* timer : {timer1_, timer2_}) {
        timer->setInterval(kTimerInterval);
        timer->setTimerType(Qt::PreciseTimer);
    }

    command4Caption_ = std::make_unique<ButtonCaption>(*command_[3]);
    command5Caption_ = std::make_unique<ButtonCaption>(*command_[4]);
}

void Form1::Load(QSize screenSize) {
    if (screenSize.isEmpty()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    }
    // The outer width becomes 400 pixels, frame included; the height stays as created. Before
    // the first show the toolkit knows the frame only where the window system told it already.
    const int frameWidth = frameGeometry().width() - width();
    const int frameHeight = frameGeometry().height() - height();
    const int outerWidth = 6000 / kTwipsPerPixel;
    setFixedWidth(outerWidth - frameWidth);
    const int outerHeight = height() + frameHeight;
    move(CentredEdge(screenSize.width(), outerWidth),
         CentredEdge(screenSize.height(), outerHeight));

    state_->ScreenMode = MainMenu;
    ShowScreen();
}

void Form1::ShowScreen() {
    const SmallValue mode = state_->ScreenMode;
    for (int screen = MainMenu; screen <= PlayTalk; ++screen) {
        if (!(mode == screen)) {
            continue;
        }
        const unsigned bit = 1u << screen;
        auto show = [bit](QWidget* w, unsigned screens) { w->setVisible((screens & bit) != 0); };
        show(label_[0], on({1}));
        show(label_[1], on({1}));
        show(label_[2], 0);
        show(command_[0], on({1}));
        show(command_[1], on({1}));
        show(command_[2], on({2}));
        show(command_[3], on({3}));
        show(command_[4], on({4}));
        show(command_[5], on({5}));
        show(command_[6], on({6}));
        show(text1_, on({5}));
        for (QWidget* w : {static_cast<QWidget*>(drive1_), static_cast<QWidget*>(dir1_),
                           static_cast<QWidget*>(file1_)}) {
            show(w, on({2, 3, 5, 6}));
        }
        for (QWidget* w : {static_cast<QWidget*>(drive2_), static_cast<QWidget*>(dir2_),
                           static_cast<QWidget*>(file2_)}) {
            show(w, on({2}));
        }
        show(picture1_, 0);
        timer1_->stop();
        if (screen == PlayTalk) {
            timer2_->start();
        } else {
            timer2_->stop();
        }
        if (screen != RecordTalk) {
            clearWindow();
        }
        switch (screen) {
            case ChoosePictures:
                file1_->setPattern(QStringLiteral("*.bmp"));
                state_->SetCount = 0;
                break;
            case ChooseSound:
                file1_->setPattern(QStringLiteral("*.wav"));
                break;
            case RecordTalk:
                frames_.RenderPictureSets();
                frames_.PresentFrame(1, 1);
                state_->CurrentSet = 1;
                command_[4]->setFocus();
                break;
            case SaveTalk:
                file1_->setPattern(QStringLiteral("*.*"));
                break;
            case OpenTalk:
            case PlayTalk:
                file1_->setPattern(QStringLiteral("*.mbl"));
                break;
            default:
                break;
        }
    }
}

// Exported talks show the window's background before their first frame, as playback does.
static_assert((Form1::kBackground & 0xFFFFFFu) == kPlaybackBackground);

void Form1::changeScreen(int screen) {
    state_->ScreenMode = static_cast<std::int16_t>(screen);
    ShowScreen();
}

QImage Form1::windowPicture() const {
    if (hasPicture_) {
        return picture_;
    }
    QImage blank(kPictureSide, kPictureSide, QImage::Format_RGB32);
    blank.fill(kBackground);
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
    timer1_->stop();
    timer2_->stop();
    emit closing();
    event->accept();
}

}  // namespace mumblo
