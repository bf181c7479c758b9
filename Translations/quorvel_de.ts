<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>A private camera preview in your system tray, to check how you look before a video call.</source>
        <translation>Eine private Kameravorschau im Systemabschnitt der Kontrollleiste, damit Sie vor einem Videoanruf sehen, wie Sie aussehen.</translation>
    </message>
    <message>
        <source>Licensed under the MIT License, without any warranty.</source>
        <translation>Lizenziert unter der MIT-Lizenz, ohne jegliche Gewährleistung.</translation>
    </message>
    <message>
        <source>Version %1 (%2)</source>
        <translation>Version %1 (%2)</translation>
    </message>
</context>
<context>
    <name>AboutSettingsView</name>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Build</source>
        <translation>Build</translation>
    </message>
    <message>
        <source>Developer</source>
        <translation>Entwickler</translation>
    </message>
    <message>
        <source>Website</source>
        <translation>Webseite</translation>
    </message>
    <message>
        <source>Support Email</source>
        <translation>Support-E-Mail</translation>
    </message>
</context>
<context>
    <name>AppAppearance</name>
    <message>
        <source>Follow System</source>
        <translation>Wie das System</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Hell</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dunkel</translation>
    </message>
</context>
<context>
    <name>AppCommandLine</name>
    <message>
        <source>%1 %2 (build %3)</source>
        <translation>%1 %2 (Build %3)</translation>
    </message>
    <message>
        <source>A private camera mirror in the system tray.</source>
        <translation>Ein privater Kameraspiegel im Systemabschnitt der Kontrollleiste.</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Diese Hilfe anzeigen.</translation>
    </message>
    <message>
        <source>Show the version.</source>
        <translation>Die Version anzeigen.</translation>
    </message>
    <message>
        <source>Show or hide the preview of the running Quorvel.</source>
        <translation>Die Vorschau des laufenden Quorvel ein- oder ausblenden.</translation>
    </message>
    <message>
        <source>Unexpected argument: %1</source>
        <translation>Unerwartetes Argument: %1</translation>
    </message>
</context>
<context>
    <name>AppSettingsView</name>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Keyboard</source>
        <translation>Tastatur</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Darstellung</translation>
    </message>
    <message>
        <source>Privacy</source>
        <translation>Datenschutz</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Settings pages</source>
        <translation>Einstellungsseiten</translation>
    </message>
</context>
<context>
    <name>AppearanceSettingsView</name>
    <message>
        <source>Preview corner radius</source>
        <translation>Eckenradius der Vorschau</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Darstellung</translation>
    </message>
    <message>
        <source>%1 px</source>
        <translation>%1 px</translation>
    </message>
</context>
<context>
    <name>ApplicationShortcuts</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Quit %1</source>
        <translation>%1 beenden</translation>
    </message>
</context>
<context>
    <name>CameraControlCatalog</name>
    <message>
        <source>Exposure mode</source>
        <translation>Belichtungsmodus</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Belichtung</translation>
    </message>
    <message>
        <source>Lower frame rate in low light</source>
        <translation>Bildrate bei wenig Licht senken</translation>
    </message>
    <message>
        <source>Backlight compensation</source>
        <translation>Gegenlichtausgleich</translation>
    </message>
    <message>
        <source>Automatic white balance</source>
        <translation>Automatischer Weißabgleich</translation>
    </message>
    <message>
        <source>White balance temperature</source>
        <translation>Farbtemperatur des Weißabgleichs</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Automatic gain</source>
        <translation>Automatische Verstärkung</translation>
    </message>
    <message>
        <source>Gain</source>
        <translation>Verstärkung</translation>
    </message>
    <message>
        <source>Power line frequency</source>
        <translation>Netzfrequenz</translation>
    </message>
    <message>
        <source>Autofocus</source>
        <translation>Autofokus</translation>
    </message>
    <message>
        <source>Focus</source>
        <translation>Fokus</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Pan</source>
        <translation>Schwenken</translation>
    </message>
    <message>
        <source>Tilt</source>
        <translation>Neigen</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Schärfe</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Automatic hue</source>
        <translation>Automatischer Farbton</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Farbton</translation>
    </message>
</context>
<context>
    <name>CameraControlRow</name>
    <message>
        <source>Set automatically</source>
        <translation>Automatisch eingestellt</translation>
    </message>
    <message>
        <source>Locked while the camera streams</source>
        <translation>Gesperrt, solange die Kamera überträgt</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
</context>
<context>
    <name>CameraControlsController</name>
    <message>
        <source>Another application is using the camera&apos;s controls. Try again when it has closed the camera.</source>
        <translation>Eine andere Anwendung verwendet die Einstellungen der Kamera. Versuchen Sie es erneut, sobald sie die Kamera geschlossen hat.</translation>
    </message>
    <message>
        <source>Quorvel could not reach the controls of this camera. Plug the camera in again, then reopen the preview.</source>
        <translation>Quorvel konnte die Einstellungen dieser Kamera nicht erreichen. Schließen Sie die Kamera erneut an und öffnen Sie dann die Vorschau noch einmal.</translation>
    </message>
    <message>
        <source>Another application is using this control. Try again when it has closed the camera.</source>
        <translation>Eine andere Anwendung verwendet diese Einstellung. Versuchen Sie es erneut, sobald sie die Kamera geschlossen hat.</translation>
    </message>
    <message>
        <source>The camera was disconnected.</source>
        <translation>Die Kamera wurde getrennt.</translation>
    </message>
    <message>
        <source>The camera does not let this control be changed.</source>
        <translation>Die Kamera lässt diese Einstellung nicht ändern.</translation>
    </message>
    <message>
        <source>The camera did not take the change. Try again, or plug the camera in again.</source>
        <translation>Die Kamera hat die Änderung nicht übernommen. Versuchen Sie es erneut oder schließen Sie die Kamera erneut an.</translation>
    </message>
</context>
<context>
    <name>CameraControlsPopover</name>
    <message>
        <source>Picture Controls</source>
        <translation>Bildeinstellungen</translation>
    </message>
    <message>
        <source>Reset to Camera Defaults</source>
        <translation>Auf Kamera-Standardwerte zurücksetzen</translation>
    </message>
    <message>
        <source>No camera is in use.</source>
        <translation>Es ist keine Kamera in Gebrauch.</translation>
    </message>
    <message>
        <source>Reading the camera&apos;s controls…</source>
        <translation>Die Einstellungen der Kamera werden gelesen …</translation>
    </message>
    <message>
        <source>This camera has no adjustable picture controls.</source>
        <translation>Diese Kamera bietet keine Bildeinstellungen an.</translation>
    </message>
    <message>
        <source>The camera&apos;s controls could not be opened.</source>
        <translation>Die Einstellungen der Kamera konnten nicht geöffnet werden.</translation>
    </message>
</context>
<context>
    <name>CameraErrorView</name>
    <message>
        <source>Preview Could Not Start</source>
        <translation>Vorschau konnte nicht starten</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Erneut versuchen</translation>
    </message>
</context>
<context>
    <name>CameraPermissionState</name>
    <message>
        <source>Allowed</source>
        <translation>Erlaubt</translation>
    </message>
    <message>
        <source>Not Requested</source>
        <translation>Nicht angefragt</translation>
    </message>
    <message>
        <source>Denied</source>
        <translation>Verweigert</translation>
    </message>
    <message>
        <source>Restricted</source>
        <translation>Eingeschränkt</translation>
    </message>
</context>
<context>
    <name>CameraPreviewSurface</name>
    <message>
        <source>Live camera preview</source>
        <translation>Live-Kameravorschau</translation>
    </message>
</context>
<context>
    <name>CameraSessionError</name>
    <message>
        <source>Quorvel could not start the camera preview.</source>
        <translation>Quorvel konnte die Kameravorschau nicht starten.</translation>
    </message>
    <message>
        <source>Camera access is turned off for Quorvel.</source>
        <translation>Der Kamerazugriff ist für Quorvel ausgeschaltet.</translation>
    </message>
    <message>
        <source>Camera access is restricted by the system or an administrator.</source>
        <translation>Der Kamerazugriff ist durch das System oder einen Administrator eingeschränkt.</translation>
    </message>
    <message>
        <source>No camera is connected.</source>
        <translation>Es ist keine Kamera angeschlossen.</translation>
    </message>
    <message>
        <source>The selected camera is unavailable.</source>
        <translation>Die ausgewählte Kamera ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>Another application is using the camera. Close it, then try again.</source>
        <translation>Eine andere Anwendung verwendet die Kamera. Schließen Sie sie und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>The camera was unplugged. Plug it in again or choose another camera.</source>
        <translation>Die Kamera wurde getrennt. Schließen Sie sie wieder an oder wählen Sie eine andere Kamera.</translation>
    </message>
    <message>
        <source>The camera offers no picture format Quorvel can show. Choose another camera.</source>
        <translation>Die Kamera bietet kein Bildformat, das Quorvel anzeigen kann. Wählen Sie eine andere Kamera.</translation>
    </message>
    <message>
        <source>The system does not let Quorvel open the camera. Check that your account may use cameras, then try again.</source>
        <translation>Das System lässt Quorvel die Kamera nicht öffnen. Prüfen Sie, ob Ihr Benutzerkonto Kameras verwenden darf, und versuchen Sie es dann erneut.</translation>
    </message>
</context>
<context>
    <name>CameraSettingsView</name>
    <message>
        <source>Mirror preview</source>
        <translation>Vorschau spiegeln</translation>
    </message>
    <message>
        <source>Show camera name in preview</source>
        <translation>Kameranamen in der Vorschau anzeigen</translation>
    </message>
    <message>
        <source>Refresh Camera List</source>
        <translation>Kameraliste aktualisieren</translation>
    </message>
    <message>
        <source>Default camera</source>
        <translation>Standardkamera</translation>
    </message>
    <message>
        <source>Default aspect ratio</source>
        <translation>Standard-Seitenverhältnis</translation>
    </message>
    <message>
        <source>Preferred preview quality</source>
        <translation>Bevorzugte Vorschauqualität</translation>
    </message>
    <message>
        <source>System Default</source>
        <translation>Systemstandard</translation>
    </message>
    <message>
        <source>Show framing guides</source>
        <translation>Hilfslinien zum Bildaufbau anzeigen</translation>
    </message>
    <message>
        <source>Eye line, headroom, centre line and the outlines of the call tiles others see you in</source>
        <translation>Augenlinie, Kopffreiheit, Mittellinie und die Umrisse der Kacheln, in denen andere Sie im Anruf sehen</translation>
    </message>
    <message>
        <source>Lighting hints</source>
        <translation>Hinweise zur Beleuchtung</translation>
    </message>
    <message>
        <source>Say over the preview when the picture is too dark, too bright or lit from behind</source>
        <translation>Über der Vorschau sagen, wenn das Bild zu dunkel, zu hell oder von hinten beleuchtet ist</translation>
    </message>
    <message>
        <source>Keep my camera settings when other apps open the camera</source>
        <translation>Meine Kameraeinstellungen behalten, wenn andere Apps die Kamera öffnen</translation>
    </message>
    <message>
        <source>Quorvel watches the camera without turning it on and puts your picture controls back when a meeting app resets them.</source>
        <translation>Quorvel beobachtet die Kamera, ohne sie einzuschalten, und stellt Ihre Bildeinstellungen wieder her, wenn eine Meeting-App sie zurücksetzt.</translation>
    </message>
</context>
<context>
    <name>FramingGuidesOverlay</name>
    <message>
        <source>Eye line at the upper third, headroom above the head, centre line, and the outlines of the 16:9, 4:3, 1:1 and 9:16 call tiles</source>
        <translation>Augenlinie im oberen Drittel, Kopffreiheit über dem Kopf, Mittellinie und die Umrisse der Anrufkacheln in 16:9, 4:3, 1:1 und 9:16</translation>
    </message>
    <message>
        <source>Guide lines over the picture</source>
        <translation>Hilfslinien über dem Bild</translation>
    </message>
</context>
<context>
    <name>GStreamerCameraSession</name>
    <message>
        <source>The camera %1 is not connected.</source>
        <translation>Die Kamera %1 ist nicht angeschlossen.</translation>
    </message>
    <message>
        <source>The camera %1 offers no picture format this application can show.</source>
        <translation>Die Kamera %1 bietet kein Bildformat, das diese Anwendung anzeigen kann.</translation>
    </message>
    <message>
        <source>GStreamer could not create a source for the camera %1.</source>
        <translation>GStreamer konnte keine Quelle für die Kamera %1 erstellen.</translation>
    </message>
    <message>
        <source>The camera %1 did not answer in time.</source>
        <translation>Die Kamera %1 hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>The camera %1 could not be opened.</source>
        <translation>Die Kamera %1 konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>GStreamer is not available.</source>
        <translation>GStreamer ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>No camera is attached to the session.</source>
        <translation>Der Sitzung ist keine Kamera zugeordnet.</translation>
    </message>
    <message>
        <source>The camera did not answer in time.</source>
        <translation>Die Kamera hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>The camera sent no picture in time.</source>
        <translation>Die Kamera hat nicht rechtzeitig ein Bild gesendet.</translation>
    </message>
    <message>
        <source>The camera could not be started.</source>
        <translation>Die Kamera konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The camera offers no picture format this application can show.</source>
        <translation>Die Kamera bietet kein Bildformat, das diese Anwendung anzeigen kann.</translation>
    </message>
    <message>
        <source>GStreamer lacks an element the camera needs (videoscale, videoconvert or appsink).</source>
        <translation>GStreamer fehlt ein Element, das die Kamera braucht (videoscale, videoconvert oder appsink).</translation>
    </message>
    <message>
        <source>The camera&apos;s picture format could not be connected to the preview.</source>
        <translation>Das Bildformat der Kamera konnte nicht mit der Vorschau verbunden werden.</translation>
    </message>
    <message>
        <source>The camera stopped sending pictures.</source>
        <translation>Die Kamera sendet keine Bilder mehr.</translation>
    </message>
</context>
<context>
    <name>GeneralSettingsView</name>
    <message>
        <source>Launch %1 at login</source>
        <translation>%1 bei der Anmeldung starten</translation>
    </message>
    <message>
        <source>Launch status</source>
        <translation>Startstatus</translation>
    </message>
    <message>
        <source>Show tray icon</source>
        <translation>Symbol im Systemabschnitt anzeigen</translation>
    </message>
    <message>
        <source>Reopen the last selected camera</source>
        <translation>Zuletzt gewählte Kamera wieder öffnen</translation>
    </message>
    <message>
        <source>Always on top by default</source>
        <translation>Standardmäßig immer im Vordergrund</translation>
    </message>
    <message>
        <source>Without the icon, show and hide the preview by running %1, for example from a custom shortcut in the desktop&apos;s keyboard settings.</source>
        <translation>Ohne das Symbol blenden Sie die Vorschau mit dem Befehl %1 ein und aus, zum Beispiel über ein eigenes Tastenkürzel in den Tastatureinstellungen der Arbeitsumgebung.</translation>
    </message>
    <message>
        <source>Without the icon, show and hide the preview by running %1. The global shortcut is off; it can be turned on on the Keyboard tab.</source>
        <translation>Ohne das Symbol blenden Sie die Vorschau mit dem Befehl %1 ein und aus. Das globale Tastenkürzel ist ausgeschaltet; es lässt sich im Reiter „Tastatur“ einschalten.</translation>
    </message>
    <message>
        <source>Without the icon, show and hide the preview with %1, or by running %2.</source>
        <translation>Ohne das Symbol blenden Sie die Vorschau mit %1 oder mit dem Befehl %2 ein und aus.</translation>
    </message>
</context>
<context>
    <name>GlobalKeyboardShortcut</name>
    <message>
        <source>Ctrl</source>
        <translation>Strg</translation>
    </message>
    <message>
        <source>Alt</source>
        <translation>Alt</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Umschalt</translation>
    </message>
    <message>
        <source>Super</source>
        <translation>Super</translation>
    </message>
</context>
<context>
    <name>KeyboardSettingsView</name>
    <message>
        <source>Enable global shortcut</source>
        <translation>Globales Tastenkürzel aktivieren</translation>
    </message>
    <message>
        <source>Click, then press a supported shortcut</source>
        <translation>Klicken und dann ein unterstütztes Kürzel drücken</translation>
    </message>
    <message>
        <source>Shortcut</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>This desktop gives applications no global shortcuts. A custom shortcut in its keyboard settings that runs this command does the same:</source>
        <translation>Diese Arbeitsumgebung bietet Anwendungen keine globalen Tastenkürzel. Ein eigenes Tastenkürzel in ihren Tastatureinstellungen, das diesen Befehl ausführt, leistet dasselbe:</translation>
    </message>
    <message>
        <source>Add Shortcut in %1</source>
        <translation>Tastenkürzel in %1 hinzufügen</translation>
    </message>
    <message>
        <source>Restore Default Shortcut</source>
        <translation>Standardkürzel wiederherstellen</translation>
    </message>
    <message>
        <source>Show or hide the %1 preview</source>
        <translation>Vorschau von %1 ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Added to %1.</source>
        <translation>Zu %1 hinzugefügt.</translation>
    </message>
    <message>
        <source>Updated in %1.</source>
        <translation>In %1 aktualisiert.</translation>
    </message>
    <message>
        <source>%1 could not be changed.</source>
        <translation>%1 konnte nicht geändert werden.</translation>
    </message>
    <message>
        <source>Shortcut not taken</source>
        <translation>Tastenkürzel nicht übernommen</translation>
    </message>
    <message>
        <source>A shortcut needs Ctrl, Alt or Super and a character key.</source>
        <translation>Ein Tastenkürzel braucht Strg, Alt oder Super und eine Zeichentaste.</translation>
    </message>
</context>
<context>
    <name>LaunchAtLoginService</name>
    <message>
        <source>Launch at login could not be updated.</source>
        <translation>Der Start bei der Anmeldung konnte nicht geändert werden.</translation>
    </message>
</context>
<context>
    <name>LaunchAtLoginState</name>
    <message>
        <source>Enabled</source>
        <translation>Aktiviert</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Deaktiviert</translation>
    </message>
    <message>
        <source>Requires Approval</source>
        <translation>Bestätigung erforderlich</translation>
    </message>
    <message>
        <source>Unavailable</source>
        <translation>Nicht verfügbar</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>LightingCheck</name>
    <message>
        <source>Too dark</source>
        <translation>Zu dunkel</translation>
    </message>
    <message>
        <source>Light behind you</source>
        <translation>Licht hinter Ihnen</translation>
    </message>
    <message>
        <source>Too bright</source>
        <translation>Zu hell</translation>
    </message>
    <message>
        <source>Face a window or turn on a lamp in front of you.</source>
        <translation>Wenden Sie sich einem Fenster zu oder schalten Sie eine Lampe vor sich ein.</translation>
    </message>
    <message>
        <source>Turn so the light falls on your face, or close the blind behind you.</source>
        <translation>Drehen Sie sich so, dass das Licht auf Ihr Gesicht fällt, oder schließen Sie die Jalousie hinter sich.</translation>
    </message>
    <message>
        <source>Move away from the lamp or lower the screen brightness.</source>
        <translation>Rücken Sie von der Lampe ab oder verringern Sie die Bildschirmhelligkeit.</translation>
    </message>
</context>
<context>
    <name>LightingHintBadge</name>
    <message>
        <source>Turn on Backlight Compensation in Picture Controls.</source>
        <translation>Schalten Sie in den Bildeinstellungen den Gegenlichtausgleich ein.</translation>
    </message>
</context>
<context>
    <name>LivePreviewContent</name>
    <message>
        <source>As others see you</source>
        <translation>So sehen andere Sie</translation>
    </message>
    <message>
        <source>As others see you (mirroring is off)</source>
        <translation>So sehen andere Sie (Spiegelung ist aus)</translation>
    </message>
</context>
<context>
    <name>MenuBarController</name>
    <message>
        <source>%1: open camera preview</source>
        <translation>%1: Kameravorschau öffnen</translation>
    </message>
    <message>
        <source>Open Camera Preview</source>
        <translation>Kameravorschau öffnen</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>Updates are not configured in this development build.</source>
        <translation>In dieser Entwicklerversion sind keine Aktualisierungen eingerichtet.</translation>
    </message>
    <message>
        <source>%1 is ready for integration with an external update framework for direct distribution. The release guide describes the setup.</source>
        <translation>%1 ist für die Anbindung an ein externes Aktualisierungssystem beim direkten Vertrieb vorbereitet. Die Einrichtung beschreibt die Anleitung zur Veröffentlichung.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>NoCameraView</name>
    <message>
        <source>No Camera Found</source>
        <translation>Keine Kamera gefunden</translation>
    </message>
    <message>
        <source>Connect a built-in or USB camera: it appears here as soon as it is plugged in.</source>
        <translation>Schließen Sie eine eingebaute oder eine USB-Kamera an: Sie erscheint hier, sobald sie eingesteckt ist.</translation>
    </message>
    <message>
        <source>Refresh Cameras</source>
        <translation>Kameras aktualisieren</translation>
    </message>
</context>
<context>
    <name>OnboardingView</name>
    <message>
        <source>Check your camera before the call starts.</source>
        <translation>Prüfen Sie Ihre Kamera, bevor der Anruf beginnt.</translation>
    </message>
    <message>
        <source>Your preview stays on your computer.</source>
        <translation>Ihre Vorschau bleibt auf Ihrem Rechner.</translation>
    </message>
    <message>
        <source>Nothing is recorded or uploaded.</source>
        <translation>Nichts wird aufgezeichnet oder hochgeladen.</translation>
    </message>
    <message>
        <source>Open Quorvel instantly.</source>
        <translation>Quorvel sofort öffnen.</translation>
    </message>
    <message>
        <source>Allow camera access when you are ready, then use %1 to toggle the preview.</source>
        <translation>Erlauben Sie den Kamerazugriff, wenn Sie so weit sind, und blenden Sie die Vorschau dann mit %1 ein und aus.</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>Page %1</source>
        <translation>Seite %1</translation>
    </message>
    <message>
        <source>Allow Camera Access</source>
        <translation>Kamerazugriff erlauben</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Quorvel waits in the system tray: click its icon or press %1 to show and hide the preview.</source>
        <translation>Quorvel wartet im Systemabschnitt der Kontrollleiste: Klicken Sie auf sein Symbol oder drücken Sie %1, um die Vorschau ein- und auszublenden.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Show My Camera</source>
        <translation>Meine Kamera zeigen</translation>
    </message>
</context>
<context>
    <name>OnboardingWindowController</name>
    <message>
        <source>Welcome to %1</source>
        <translation>Willkommen bei %1</translation>
    </message>
</context>
<context>
    <name>PermissionView</name>
    <message>
        <source>Allow Camera Access</source>
        <translation>Kamerazugriff erlauben</translation>
    </message>
    <message>
        <source>Camera Access Is Off</source>
        <translation>Kamerazugriff ist ausgeschaltet</translation>
    </message>
    <message>
        <source>Enable camera access for %1 in System Settings to use the private preview.</source>
        <translation>Erlauben Sie %1 in den Systemeinstellungen den Kamerazugriff, um die private Vorschau zu nutzen.</translation>
    </message>
    <message>
        <source>Open Privacy Settings</source>
        <translation>Datenschutzeinstellungen öffnen</translation>
    </message>
    <message>
        <source>Camera Access Is Restricted</source>
        <translation>Kamerazugriff ist eingeschränkt</translation>
    </message>
    <message>
        <source>Camera access is restricted by a system policy or an administrator.</source>
        <translation>Der Kamerazugriff ist durch eine Systemrichtlinie oder einen Administrator eingeschränkt.</translation>
    </message>
</context>
<context>
    <name>PortalGlobalShortcutManager</name>
    <message>
        <source>Show or hide the camera preview</source>
        <translation>Kameravorschau ein- oder ausblenden</translation>
    </message>
</context>
<context>
    <name>PreviewAspectRatio</name>
    <message>
        <source>Camera Native</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>16:9</source>
        <translation>16:9</translation>
    </message>
    <message>
        <source>4:3</source>
        <translation>4:3</translation>
    </message>
    <message>
        <source>1:1</source>
        <translation>1:1</translation>
    </message>
</context>
<context>
    <name>PreviewControlsView</name>
    <message>
        <source>Mirror preview</source>
        <translation>Vorschau spiegeln</translation>
    </message>
    <message>
        <source>Keep preview above other windows</source>
        <translation>Vorschau über anderen Fenstern halten</translation>
    </message>
    <message>
        <source>Always on top</source>
        <translation>Immer im Vordergrund</translation>
    </message>
    <message>
        <source>Open Settings</source>
        <translation>Einstellungen öffnen</translation>
    </message>
    <message>
        <source>Close preview</source>
        <translation>Vorschau schließen</translation>
    </message>
    <message>
        <source>Choose camera</source>
        <translation>Kamera wählen</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Preview aspect ratio</source>
        <translation>Seitenverhältnis der Vorschau</translation>
    </message>
    <message>
        <source>Aspect ratio</source>
        <translation>Seitenverhältnis</translation>
    </message>
    <message>
        <source>Hold to see the picture unmirrored, as others in a call see it</source>
        <translation>Gedrückt halten, um das Bild ungespiegelt zu sehen, wie andere im Anruf es sehen</translation>
    </message>
    <message>
        <source>Show as others see you (hold)</source>
        <translation>Zeigen, wie andere Sie sehen (gedrückt halten)</translation>
    </message>
    <message>
        <source>Show framing guides</source>
        <translation>Hilfslinien zum Bildaufbau anzeigen</translation>
    </message>
    <message>
        <source>Framing guides</source>
        <translation>Hilfslinien zum Bildaufbau</translation>
    </message>
    <message>
        <source>Picture Controls</source>
        <translation>Bildeinstellungen</translation>
    </message>
</context>
<context>
    <name>PreviewPictureArea</name>
    <message>
        <source>Live</source>
        <translation>Live</translation>
    </message>
    <message>
        <source>Camera preview is live</source>
        <translation>Kameravorschau läuft</translation>
    </message>
    <message>
        <source>Active camera: %1</source>
        <translation>Aktive Kamera: %1</translation>
    </message>
</context>
<context>
    <name>PreviewQuality</name>
    <message>
        <source>Efficient</source>
        <translation>Sparsam</translation>
    </message>
    <message>
        <source>Balanced</source>
        <translation>Ausgewogen</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
</context>
<context>
    <name>PreviewView</name>
    <message>
        <source>%1 was unplugged — showing %2</source>
        <translation>%1 wurde getrennt – %2 wird angezeigt</translation>
    </message>
</context>
<context>
    <name>PrivacySettingsView</name>
    <message>
        <source>Open Privacy Settings</source>
        <translation>Datenschutzeinstellungen öffnen</translation>
    </message>
    <message>
        <source>Refresh Status</source>
        <translation>Status aktualisieren</translation>
    </message>
    <message>
        <source>Open Privacy Policy</source>
        <translation>Datenschutzerklärung öffnen</translation>
    </message>
    <message>
        <source>Camera permission</source>
        <translation>Kameraberechtigung</translation>
    </message>
    <message>
        <source>%1 works locally. It displays camera frames in a private preview layer, does not record video, does not capture still images, does not request microphone access, and does not upload camera frames.</source>
        <translation>%1 arbeitet lokal. Es zeigt Kamerabilder in einer privaten Vorschauebene an, nimmt kein Video auf, macht keine Standbilder, fordert keinen Mikrofonzugriff an und lädt keine Kamerabilder hoch.</translation>
    </message>
</context>
<context>
    <name>ProgressContentView</name>
    <message>
        <source>Starting camera preview</source>
        <translation>Kameravorschau wird gestartet</translation>
    </message>
</context>
<context>
    <name>SettingsStorageProblem</name>
    <message>
        <source>%1 is a folder, not a file</source>
        <translation>%1 ist ein Ordner, keine Datei</translation>
    </message>
    <message>
        <source>%1 is a device, not a file</source>
        <translation>%1 ist ein Gerät, keine Datei</translation>
    </message>
    <message>
        <source>%1 is a named pipe, not a file</source>
        <translation>%1 ist eine benannte Pipe, keine Datei</translation>
    </message>
    <message>
        <source>%1 is a socket, not a file</source>
        <translation>%1 ist ein Socket, keine Datei</translation>
    </message>
    <message>
        <source>%1 links to %2, which is a folder, not a file</source>
        <translation>%1 verweist auf %2, einen Ordner, keine Datei</translation>
    </message>
    <message>
        <source>%1 links to %2, which is a device, not a file</source>
        <translation>%1 verweist auf %2, ein Gerät, keine Datei</translation>
    </message>
    <message>
        <source>%1 links to %2, which is a named pipe, not a file</source>
        <translation>%1 verweist auf %2, eine benannte Pipe, keine Datei</translation>
    </message>
    <message>
        <source>%1 links to %2, which is a socket, not a file</source>
        <translation>%1 verweist auf %2, einen Socket, keine Datei</translation>
    </message>
    <message>
        <source>the folder %1 is read-only</source>
        <translation>der Ordner %1 ist schreibgeschützt</translation>
    </message>
    <message>
        <source>the file %1 is read-only</source>
        <translation>die Datei %1 ist schreibgeschützt</translation>
    </message>
    <message>
        <source>the disk that holds %1 is full</source>
        <translation>der Datenträger mit %1 ist voll</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 ist kein Ordner</translation>
    </message>
    <message>
        <source>%1 links to %2, which does not exist</source>
        <translation>%1 verweist auf ein Ziel, das es nicht gibt (%2)</translation>
    </message>
    <message>
        <source>%1 links to %2, which belongs to another user</source>
        <translation>%1 verweist auf ein Ziel, das einem anderen Benutzer gehört (%2)</translation>
    </message>
    <message>
        <source>%1 could not be written</source>
        <translation>%1 konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>%1 could not be written (%2)</source>
        <translation>%1 konnte nicht geschrieben werden (%2)</translation>
    </message>
    <message>
        <source>Settings cannot be saved: %1. Changes last until Quorvel quits.</source>
        <translation>Einstellungen können nicht gespeichert werden: %1. Änderungen gelten, bis Quorvel beendet wird.</translation>
    </message>
</context>
<context>
    <name>SettingsWindowController</name>
    <message>
        <source>%1 Settings</source>
        <translation>%1-Einstellungen</translation>
    </message>
</context>
<context>
    <name>ShortcutRecorderView</name>
    <message>
        <source>Click, then press the new shortcut</source>
        <translation>Klicken und dann das neue Kürzel drücken</translation>
    </message>
    <message>
        <source>%1 types a character; add Ctrl, Alt or Super</source>
        <translation>%1 tippt ein Zeichen; nehmen Sie Strg, Alt oder Super dazu</translation>
    </message>
    <message>
        <source>%1 needs Ctrl, Alt or Super with it</source>
        <translation>%1 braucht Strg, Alt oder Super dazu</translation>
    </message>
    <message>
        <source>%1 is used by most applications; add Alt or Super</source>
        <translation>%1 verwenden die meisten Anwendungen; nehmen Sie Alt oder Super dazu</translation>
    </message>
    <message>
        <source>%1 came without a key code; press it on the keyboard</source>
        <translation>%1 kam ohne Tastencode; drücken Sie es auf der Tastatur</translation>
    </message>
    <message>
        <source>Global shortcut</source>
        <translation>Globales Tastenkürzel</translation>
    </message>
    <message>
        <source>Press the new shortcut…</source>
        <translation>Neues Tastenkürzel drücken …</translation>
    </message>
    <message>
        <source>%1. Press Space or Enter to record a new shortcut.</source>
        <translation>%1. Leertaste oder Eingabetaste drücken, um ein neues Tastenkürzel aufzunehmen.</translation>
    </message>
    <message>
        <source>Press the new shortcut, or Escape to keep %1.</source>
        <translation>Drücken Sie das neue Tastenkürzel oder Escape, um %1 zu behalten.</translation>
    </message>
</context>
<context>
    <name>ShortcutRegistrationError</name>
    <message>
        <source>Could not register %1. Try a different shortcut.</source>
        <translation>%1 konnte nicht registriert werden. Versuchen Sie ein anderes Tastenkürzel.</translation>
    </message>
    <message>
        <source>Could not install the shortcut handler.</source>
        <translation>Die Verarbeitung von Tastenkürzeln konnte nicht eingerichtet werden.</translation>
    </message>
</context>
<context>
    <name>SystemSettingsOpener</name>
    <message>
        <source>No privacy settings were found for this desktop. Camera access is given in the desktop&apos;s own settings, where it has them.</source>
        <translation>Für diese Arbeitsumgebung wurden keine Datenschutzeinstellungen gefunden. Den Kamerazugriff erlauben Sie, wo vorhanden, in den Einstellungen der Arbeitsumgebung.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Quorvel is already running but did not answer.</source>
        <translation>Quorvel läuft bereits, hat aber nicht geantwortet.</translation>
    </message>
    <message>
        <source>No D-Bus session bus: a second launch cannot reach this one.</source>
        <translation>Kein D-Bus-Sitzungsbus: Ein weiterer Start kann diese Instanz nicht erreichen.</translation>
    </message>
    <message>
        <source>No system tray was found; run quorvel --toggle to show the preview. The icon appears when a tray starts.</source>
        <translation>Kein Systemabschnitt der Kontrollleiste gefunden; führen Sie quorvel --toggle aus, um die Vorschau anzuzeigen. Das Symbol erscheint, sobald ein Systemabschnitt startet.</translation>
    </message>
    <message>
        <source>Run quorvel --toggle to show the preview.</source>
        <translation>Führen Sie quorvel --toggle aus, um die Vorschau anzuzeigen.</translation>
    </message>
    <message>
        <source>No camera was found.</source>
        <translation>Es wurde keine Kamera gefunden.</translation>
    </message>
</context>
</TS>
