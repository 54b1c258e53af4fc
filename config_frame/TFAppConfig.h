#pragma once
// TFAppConfig: the configuration frame every program of the family embeds on one of its pages.
// It names the host window, restores and saves its geometry, owns the BioStar 2 client (gAPI),
// optionally tests the BioStar 2 connection, optionally shows the companion-service panel, and
// offers builders of settings rows bound one-to-one to values of the settings folder.
//
// UI thread only. Inicialitzar runs once, from the host's creation handler, before any builder;
// Tancar runs once, from the host's close handler; afterwards the frame must not be used.
// Every control the frame creates is owned by the frame (Qt parent chain); the rows built by the
// builders are listed in lbiSettings, and Tancar frees them.

#include <QFrame>

#include <QTime>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QToolButton;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TDM_BS2API;
class TEditNumeric;
class TListBox;
class TListBoxItem;
class TRegistry;
class TTabControl;
class TWrappingButton;

// What a path row picks.
enum TOpenDialog_File_or_Directory { OD_File, OD_Directory };

class TFAppConfig : public QFrame {
    Q_OBJECT
public:
    using TFAppConfig_AccesAplicacio = std::function<void(QObject* Sender)>;
    // Ends the process with `exitCode` after the administrator message. The default ends it at
    // once; tests install one that records the call (and returns, after which Inicialitzar
    // returns false without going on).
    using THaltProcess = std::function<void(int exitCode)>;
    // Empty: back to the default. Returns the one it replaces.
    static THaltProcess SetHaltProcess(THaltProcess halt);
    // Runs on every new BioStar 2 client right after Inicialitzar creates it, before any login:
    // for a host's private CA or time-outs, and for tests. Empty: nothing.
    using TBS2ClientSetup = std::function<void(TDM_BS2API& client)>;
    static TBS2ClientSetup SetBS2ClientSetup(TBS2ClientSetup setup);  // returns the previous

    explicit TFAppConfig(QWidget* parent = nullptr);
    ~TFAppConfig() override;

    // cform: the host window. Returns whether the host may show its own page at once: always
    // with the BioStar 2 panel off; with it on, whether the start-up login test succeeded.
    // Sets the caption app_name + " (" + app_version + ")" and restores the geometry (defaults:
    // the client size def_width x def_height at 0,0), kept on the virtual desktop. When the
    // settings folder can't be opened or created, shows the administrator message and halts.
    bool Inicialitzar(QWidget* cform, bool activar_control_acces, int def_width, int def_height,
                      TFAppConfig_AccesAplicacio _AccesAplicacio = {});
    // Writes "WindowState", "Left", "Top", "Width", "Height" of cform (no prefix).
    void GravarMidaFinestra(QWidget* cform);
    // Waits for service workers, saves the geometry when asked, frees gAPI and the rows. A
    // failure is raised again as Exception with the same message (after everything is freed).
    void Tancar(QWidget* cform, bool _gravar_mida_finestra);
    // activar_control_acces: only the BioStar 2 item shows. Otherwise the navigation panel shows,
    // the service panel when service_panel_enabled, and the other items when show_components or
    // service_panel_enabled.
    void VisualitzarSettings(bool activar_control_acces, bool show_components);

    // ---- Settings-row builders. Each row is bound to one value of registry_folder, written at
    // every change; a builder's failure is raised as Exception with the same message.
    // A hidden row with header and bottom line, listed in lbiSettings but not in LB_components:
    // the caller adds its controls and then the row (LB_components->AddItem).
    TListBoxItem* API_Panel(const std::string& descripcio, float h);
    // A text edit; with `password` it is masked, has a show button and is stored scrambled.
    void API_Field(const std::string& nom, const std::string& descripcio,
                   const std::string& _default, bool password);
    // A digits-only edit of at most max_length characters (0: no limit), stored as text.
    void API_FieldNumeric(const std::string& nom, const std::string& descripcio,
                          const std::string& _default, int max_length);
    // A check box stored as a Boolean.
    void API_FieldBool(const std::string& nom, const std::string& descripcio,
                       const std::string& text_checkbox, bool _default);
    // A button showing a path; a click opens a file or folder picker.
    void API_OpenDialogField(const std::string& nom, const std::string& descripcio,
                             const std::string& _default, TOpenDialog_File_or_Directory open_dialog);
    // A choice among the ";"-separated items of tipus_seleccionable, stored as the item's text.
    void API_FieldCombobox(const std::string& nom, const std::string& descripcio,
                           const std::string& _default, const std::string& tipus_seleccionable);

    // ---- Timer rows: they only store settings, in minutes of the day.
    void TimerPeriodically_Afegir(const std::string& nom, const std::string& descripcio,
                                  int def_repeat_each_hour, int def_repeat_each_minute,
                                  bool enable_option, const std::string& enable_name,
                                  bool def_check, int def_start_time_hour,
                                  int def_start_time_minute);
    void TimerRepeatedly_Afegir(const std::string& nom, const std::string& descripcio,
                                int def_repeat_freq_hour, int def_repeat_freq_minute);

    // ---- Credential editors (TFAppConfig_credentials.cpp). Keys and passwords are stored
    // scrambled. The tabbed lists number their entries 1..N without gaps; "+" adds N + 1 and "-"
    // removes N by clearing its key value (its other values stay and come back with the entry).
    // A URL with a user name and password; tipus: ";"-separated choices of a "Type" combo (empty:
    // none); doc_height > 0 adds a text block showing doc_text at the row's bottom.
    void API_BasicAuthenticator(const std::string& nom, const std::string& descripcio,
                                const std::string& tipus, int doc_height,
                                const std::string& doc_text, const std::string& _url_key,
                                const std::string& _url_desc, const std::string& _username_key,
                                const std::string& _username_desc, const std::string& _password_key,
                                const std::string& _password_desc);
    // One OAuth 2 client. The client secret is masked but stored as typed: its readers expect
    // plain text.
    void API_OAuth2(const std::string& nom, const std::string& descripcio, const std::string& _url,
                    const std::string& _grant_type);
    // Accounts (name, URL, API key, "Test" button). procedure_verify_access is called with the
    // test button as sender; the button's Tag is the account number. Migrates a single-account
    // folder (nom + "-api-url", "-api-access-token", "-api-refresh-token") to account 1.
    void API_Multi_OAuth2(const std::string& nom, const std::string& descripcio,
                          TFAppConfig_AccesAplicacio procedure_verify_access,
                          const std::string& _url, bool _multi_account);
    void API_Multi_APIKey(const std::string& nom, const std::string& descripcio,
                          const std::string& _url, bool isMulti);
    // Devices (IP, port, optional type); es_1_main captions device 1 as the main device.
    void API_Multi_IPPort(const std::string& nom, const std::string& descripcio,
                          const std::string& tipus, bool es_1_main);
    // Entry tab i of a list, read through the open store Reg; put before the command tabs.
    QWidget* API_Multi_OAuth2_AddTTabItem(TRegistry& Reg, TTabControl* tc, int i,
                                          const std::string& _url);
    QWidget* API_Multi_APIKey_AddTTabItem(TRegistry& Reg, TTabControl* tc, int i,
                                          const std::string& _url);
    QWidget* API_Multi_IPPort_AddTTabItem(TRegistry& Reg, TTabControl* tc,
                                          const std::string& tipus, int i, bool es_main);
    void API_Multi_OAuth2_TabControlChange(QObject* Sender);  // Sender: the tab control
    void API_Multi_APIKey_TabControlChange(QObject* Sender);
    void API_Multi_IPPort_TabControlChange(QObject* Sender);
    // Appends the account names stored under _nom to cbx (the first even when empty) and
    // selects the first item.
    void API_Multi_OAuth2_GetList(const std::string& _nom, QComboBox* cbx);

    // ---- API URL list (TFAppConfig_apiurls.cpp): endpoints with authentication and the
    // BioStar 2 user groups they apply to. info: a note shown at the row's bottom.
    void API_Multi_APIurl(const std::string& nom, const std::string& descripcio,
                          const std::string& info);
    QWidget* API_Multi_APIurl_AddTTabItem(TRegistry& Reg, TTabControl* tc, int i,
                                          const std::string& _url);
    void API_Multi_APIurl_TabControlChange(QObject* Sender);
    // Appends the numbers of the stored entries to cbx and selects the first item.
    void API_Multi_APIurl_GetList(const std::string& _nom, QComboBox* cbx);
    // The URL a new entry starts with: an example test endpoint (build setting
    // ORMEL_APIURL_TEST_ENDPOINT) and a query of placeholders for the calling program.
    static std::string DefaultTestEndpointURL();

    // ---- Event handlers (Sender: the control whose event fired; they read its tags).
    void btn_try_api_loginClick(QObject* Sender);
    void E_bs2_password_return(QObject* Sender, int Key);  // Key: virtual key code, 13 = Enter
    void Btn_password_showClick(QObject* Sender);          // Sender: the button inside the edit
    void EditChangeTracking(QObject* Sender);
    void CheckBoxChange(QObject* Sender);
    void PathButtonFileClick(QObject* Sender);
    void PathButtonDirectoryClick(QObject* Sender);
    void ComboBoxChange(QObject* Sender);
    void TimeEditChange(QObject* Sender);
    void MemoChangeTracking(QObject* Sender);
    void RefreshUserGroups(QObject* Sender);  // Sender: the picker's refresh button
    // Sender: the item whose check box changed; writes its state under the item's text tag.
    void UserGroupCheckChange(QTreeWidgetItem* Sender);

    // ---- Controls.
    TListBox* LB_components = nullptr;  // LBI_bs2_api, then the rows the host adds
    // Tag: the BioStar 2 flag (1 confirmed or not needed). Made when first needed: nullptr while
    // the frame runs with the panel off and nothing asked to show it.
    TListBoxItem* LBI_bs2_api = nullptr;
    QLabel* L_bs2_api_header = nullptr;
    QLabel* Label3 = nullptr;
    QFrame* R_http_https = nullptr;
    QRadioButton* RB_http = nullptr;
    QRadioButton* RB_https = nullptr;
    QLabel* L_bs2_api_url = nullptr;
    QLineEdit* E_bs2_api_ip = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* E_bs2_api_port = nullptr;
    QLabel* L_bs2_userid = nullptr;
    QLineEdit* E_bs2_userid = nullptr;
    QLabel* L_bs2_password = nullptr;
    QLineEdit* E_bs2_password = nullptr;
    QToolButton* Btn_bs2_password = nullptr;
    QPushButton* btn_try_api_login = nullptr;
    QFrame* Line1 = nullptr;
    QWidget* P_AccesAplicacio = nullptr;
    QPushButton* Btn_AccesAplicacio = nullptr;  // the host connects clicked() to its own handler

    std::unique_ptr<TDM_BS2API> gAPI;  // created by Inicialitzar, freed by Tancar
    TFAppConfig_AccesAplicacio AccesAplicacio;  // kept for the host; the frame never calls it
    // Every row the builders made, in building order. The rows are Qt children of the frame's
    // list; Tancar deletes them. The service panel enables and disables them.
    std::vector<TListBoxItem*> lbiSettings;

    // ======== Service panel (TFAppConfig_service.cpp, TThreadGestioServei) ========
    void Btn_ServiceClick(QObject* Sender);      // nullptr: refresh only
    void GestioServeiTerminate(QObject* Sender);  // a worker's end handler, on the UI thread
    QWidget* P_service = nullptr;
    QLineEdit* E_Service = nullptr;
    QLineEdit* E_Service_Status = nullptr;
    QPushButton* Btn_Service = nullptr;
    QWidget* AIndicator_ActualitzarServei = nullptr;
    // The workers started and not yet released; their destructor waits for them, so a frame
    // destroyed without Tancar still outlives its workers.
    std::vector<std::shared_ptr<class TThreadGestioServei>> ServiceWorkers;
    // ======== end of the service panel ========

private:
    // The service panel's internals.
    // Fills P_service with its controls, once; the refresh and VisualitzarSettings call it, so the
    // controls (E_Service, ...) are nullptr until the panel is first refreshed or shown.
    void BuildServicePanel();
    void WaitForServiceWorkers();  // Tancar calls it first
    // Shows the indicator, disables the button and starts a worker for `accio`.
    void StartServiceWorker(const std::string& accio);
    bool ServicePanelClosed = false;  // set by WaitForServiceWorkers: late end handlers do nothing

    void EnsureBs2Panel();  // builds LBI_bs2_api on first call and puts it first in LB_components
    void BuildBs2Panel();
    bool Bs2NotNeeded = false;  // Inicialitzar ran with the BioStar 2 panel off
    void SetSettingsItemsVisible(bool bs2_visible, bool others_visible);
    void LoadBs2Panel(TRegistry& reg);
    void SetBs2Flag(bool confirmed);
    void LoginFromPanel();
    void SaveBs2Panel();
    std::string DefaultLocalIP();

    // Opens the store, creates a row of `height` headed `descripcio`, lets `fill` add its
    // controls, appends the row to LB_components and closes the store. On failure the row is
    // dropped and the error raised again as Exception with the same message.
    TListBoxItem* BuildRow(const std::string& descripcio, int height,
                           const std::function<void(TRegistry& Reg, TListBoxItem* row)>& fill);
    TListBoxItem* NewSettingsRow(TListBox* lb, const std::string& descripcio, int height);
    QLineEdit* AddLabelledEdit(TRegistry& Reg, QWidget* parent, const std::string& name,
                               const std::string& label, const std::string& _default, int x, int y,
                               int width, bool password, int font_size);
    TEditNumeric* AddNumericEdit(TRegistry& Reg, QWidget* parent, const std::string& name,
                                 const std::string& label, const std::string& _default, int x,
                                 int y, int width, bool password, int max_length);
    // Binds an edit to the value `name`: tags, the stored text (unscrambled for a password edit),
    // EditChangeTracking attached, then the default applied and stored when the text is empty.
    void BindEditToValue(TRegistry& Reg, QLineEdit* edit, const std::string& name, bool password,
                         const std::string& _default);
    QCheckBox* AddCheckBox(TRegistry& Reg, QWidget* parent, const std::string& name,
                           const std::string& caption, bool _default, int x, int y, int width);
    TWrappingButton* AddPathButton(QWidget* parent, const std::string& name,
                                   const std::string& _default, int x, int y, int width,
                                   TOpenDialog_File_or_Directory kind);
    QComboBox* AddComboBox(TRegistry& Reg, QWidget* parent, const std::string& name,
                           const std::string& label, const std::string& items, int x, int y,
                           int width, const std::string& _default);
    QTimeEdit* AddTimeEdit(TRegistry& Reg, QWidget* parent, const std::string& name,
                           const std::string& label, int x, int y, int width, QTime _default,
                           QTime minimum);
    // Shows the edit's text masked or plain, and puts the show button at its right end.
    QToolButton* AttachPasswordShowButton(QLineEdit* edit, int width, int rightMargin);

    // A button at (x, y) whose text wraps, carrying both tags; a click calls click(button).
    TWrappingButton* AddActionButton(QWidget* parent, const std::string& caption,
                                     const std::string& text_tag, int numeric_tag,
                                     TFAppConfig_AccesAplicacio click, int x, int y, int height,
                                     int width);
    QLabel* AddWrappedLabel(QWidget* parent, const std::string& text, int x, int y, int width,
                            int height);
    QPlainTextEdit* AddLabelledMemo(TRegistry& Reg, QWidget* parent, const std::string& name,
                                    const std::string& label, const std::string& _default, int x,
                                    int y, int width, int memo_height, int font_size);
    // A check-box tree of the BioStar 2 user groups for the value-name prefix `prefix`, with its
    // refresh button at its right; filled at once.
    QTreeWidget* AddUserGroupPicker(TRegistry& Reg, QWidget* parent, const std::string& prefix,
                                    int x, int y, int width, int height, int font_size);
};
