<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>DownloadPage</name>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Mettre à jour</translation>
    </message>
</context>
<context>
    <name>ExTabButton</name>
    <message>
        <source>Hardware Test</source>
        <translation>Test matériel</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Mise à jour du logiciel</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>Mise à jour du micrologiciel</translation>
    </message>
    <message>
        <source>Back to Panel UI</source>
        <translation>Retour à l’interface du panneau</translation>
    </message>
</context>
<context>
    <name>ExWaitDialog</name>
    <message>
        <source>Update
The screen will remain dark for 4
 minutes.</source>
        <translation>Mise à jour
L’écran restera noir pendant 4
 minutes.</translation>
    </message>
</context>
<context>
    <name>HardwareTest</name>
    <message>
        <source>Open:</source>
        <translation>Port :</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>Rtc Test</source>
        <translation>Test RTC</translation>
    </message>
    <message>
        <source>Rtcserver OFF</source>
        <translation>Serveur RTC arrêté</translation>
    </message>
    <message>
        <source>Rtcserver ON</source>
        <translation>Serveur RTC en marche</translation>
    </message>
    <message>
        <source>Send:</source>
        <translation>Envoyer :</translation>
    </message>
    <message>
        <source>Receive:</source>
        <translation>Recevoir :</translation>
    </message>
</context>
<context>
    <name>UpgradeHanlde</name>
    <message>
        <source>Open Image</source>
        <translation>Ouvrir une image</translation>
    </message>
    <message>
        <source>file copy wait ....</source>
        <translation>Copie du fichier en cours ....</translation>
    </message>
    <message>
        <source>File copy succeeded ....</source>
        <translation>Fichier copié ....</translation>
    </message>
    <message>
        <source>File copy failed ,please check file and try it again .</source>
        <translation>Échec de la copie, vérifiez le fichier et réessayez.</translation>
    </message>
    <message>
        <source>No update task for this file.</source>
        <translation>Aucune mise à jour pour ce fichier.</translation>
    </message>
    <message>
        <source>App update failed , please try again.</source>
        <translation>Échec de la mise à jour de l’application, veuillez réessayer.</translation>
    </message>
    <message>
        <source>wait App auto start.</source>
        <translation>Attente du démarrage automatique de l’application.</translation>
    </message>
    <message>
        <source>System start install </source>
        <translation>Début de l’installation du système </translation>
    </message>
    <message>
        <source>System update failed</source>
        <translation>Échec de la mise à jour du système</translation>
    </message>
    <message>
        <source>System update succeeded,now wait system restart</source>
        <translation>Mise à jour du système réussie, attente du redémarrage</translation>
    </message>
    <message>
        <source>The system will automatically restart in 5 seconds, please do not power off</source>
        <translation>Le système redémarre dans 5 secondes, ne l’éteignez pas</translation>
    </message>
    <message>
        <source>System build Vesrion:invisible</source>
        <translation>Version du système : indisponible</translation>
    </message>
    <message>
        <source>write data finished ! please click &apos;Back to Panel UI&apos; run you&apos;r App.</source>
        <translation>Écriture terminée ! Appuyez sur « Retour à l’interface du panneau » pour lancer l’application.</translation>
    </message>
    <message>
        <source>****Communication failure with the power control board. </source>
        <translation>****Échec de la communication avec la carte de commande d’alimentation. </translation>
    </message>
    <message>
        <source>Please manually power off the system after the soft system shutting it down,</source>
        <translation>Une fois le système arrêté, coupez l’alimentation à la main,</translation>
    </message>
    <message>
        <source>and then power it back on after 20 seconds. </source>
        <translation>puis rallumez au bout de 20 secondes. </translation>
    </message>
    <message>
        <source>The soft system will shutdown after 5 seconds.</source>
        <translation>Le système s’arrêtera dans 5 secondes.</translation>
    </message>
    <message>
        <source>Failed to open RTC device</source>
        <translation>Impossible d’ouvrir le périphérique RTC</translation>
    </message>
    <message>
        <source>Failed to read RTC time</source>
        <translation>Impossible de lire l’heure RTC</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Update</source>
        <translation>Mise à jour</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Accepter</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>Refuser</translation>
    </message>
</context>
</TS>
