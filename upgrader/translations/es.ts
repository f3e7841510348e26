<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>DownloadPage</name>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Actualizar</translation>
    </message>
</context>
<context>
    <name>ExTabButton</name>
    <message>
        <source>Hardware Test</source>
        <translation>Prueba de hardware</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Actualización de software</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>Actualización de firmware</translation>
    </message>
    <message>
        <source>Back to Panel UI</source>
        <translation>Volver a la interfaz del panel</translation>
    </message>
</context>
<context>
    <name>ExWaitDialog</name>
    <message>
        <source>Update
The screen will remain dark for 4
 minutes.</source>
        <translation>Actualización
La pantalla permanecerá oscura durante 4
 minutos.</translation>
    </message>
</context>
<context>
    <name>HardwareTest</name>
    <message>
        <source>Open:</source>
        <translation>Abrir:</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
    <message>
        <source>Rtc Test</source>
        <translation>Prueba RTC</translation>
    </message>
    <message>
        <source>Rtcserver OFF</source>
        <translation>Servidor RTC apagado</translation>
    </message>
    <message>
        <source>Rtcserver ON</source>
        <translation>Servidor RTC encendido</translation>
    </message>
    <message>
        <source>Send:</source>
        <translation>Enviar:</translation>
    </message>
    <message>
        <source>Receive:</source>
        <translation>Recibir:</translation>
    </message>
</context>
<context>
    <name>UpgradeHanlde</name>
    <message>
        <source>Open Image</source>
        <translation>Abrir imagen</translation>
    </message>
    <message>
        <source>file copy wait ....</source>
        <translation>Copiando archivo ....</translation>
    </message>
    <message>
        <source>File copy succeeded ....</source>
        <translation>Archivo copiado ....</translation>
    </message>
    <message>
        <source>File copy failed ,please check file and try it again .</source>
        <translation>Error al copiar, compruebe el archivo e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>No update task for this file.</source>
        <translation>No hay ninguna actualización para este archivo.</translation>
    </message>
    <message>
        <source>App update failed , please try again.</source>
        <translation>Error al actualizar la aplicación, inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>wait App auto start.</source>
        <translation>Esperando el inicio automático de la aplicación.</translation>
    </message>
    <message>
        <source>System start install </source>
        <translation>Iniciando la instalación del sistema </translation>
    </message>
    <message>
        <source>System update failed</source>
        <translation>Error en la actualización del sistema</translation>
    </message>
    <message>
        <source>System update succeeded,now wait system restart</source>
        <translation>Actualización del sistema correcta, esperando el reinicio</translation>
    </message>
    <message>
        <source>The system will automatically restart in 5 seconds, please do not power off</source>
        <translation>El sistema se reiniciará en 5 segundos, no lo apague</translation>
    </message>
    <message>
        <source>System build Vesrion:invisible</source>
        <translation>Versión del sistema: no disponible</translation>
    </message>
    <message>
        <source>write data finished ! please click &apos;Back to Panel UI&apos; run you&apos;r App.</source>
        <translation>¡Escritura completada! Pulse «Volver a la interfaz del panel» para iniciar la aplicación.</translation>
    </message>
    <message>
        <source>****Communication failure with the power control board. </source>
        <translation>****Error de comunicación con la placa de control de alimentación. </translation>
    </message>
    <message>
        <source>Please manually power off the system after the soft system shutting it down,</source>
        <translation>Cuando el sistema se haya apagado, desconecte la alimentación a mano</translation>
    </message>
    <message>
        <source>and then power it back on after 20 seconds. </source>
        <translation>y vuelva a conectarla al cabo de 20 segundos. </translation>
    </message>
    <message>
        <source>The soft system will shutdown after 5 seconds.</source>
        <translation>El sistema se apagará en 5 segundos.</translation>
    </message>
    <message>
        <source>Failed to open RTC device</source>
        <translation>No se pudo abrir el dispositivo RTC</translation>
    </message>
    <message>
        <source>Failed to read RTC time</source>
        <translation>No se pudo leer la hora del RTC</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Update</source>
        <translation>Actualización</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>Rechazar</translation>
    </message>
</context>
</TS>
