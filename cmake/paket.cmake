# The Debian package: `cpack -G DEB` in the release build makes
# uzak-destek_<version>_amd64.deb with the program in /usr/bin, its menu entry
# and icon, the Turkish manual page and the files Debian asks of every
# package. Depends comes from dpkg-shlibdeps on the stripped program; the
# version is the agent's own build version.
set(uzak_paket ${PROJECT_BINARY_DIR}/paket)
string(SUBSTRING "${UZAK_SURUM}" 0 4 uzak_yil)
string(SUBSTRING "${UZAK_SURUM}" 4 2 uzak_ay)
string(SUBSTRING "${UZAK_SURUM}" 6 2 uzak_gun)
string(SUBSTRING "${UZAK_SURUM}" 9 2 uzak_saat)
string(SUBSTRING "${UZAK_SURUM}" 11 2 uzak_dakika)
set(UZAK_TARIH "${uzak_yil}-${uzak_ay}-${uzak_gun}")

# The menu entry of the package starts the program from the search path.
set(EXEC uzak-destek)
configure_file(${PROJECT_SOURCE_DIR}/data/tervan-uzak.desktop.in ${uzak_paket}/tervan-uzak.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/uzak-destek.1.in ${uzak_paket}/uzak-destek.1 @ONLY)
# The changelog's date is the build version's, so the same tree makes the same package.
execute_process(COMMAND date -u -R -d "${UZAK_TARIH} ${uzak_saat}:${uzak_dakika}:00 UTC"
                OUTPUT_VARIABLE uzak_rfc_tarih OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${uzak_paket}/changelog.Debian
"uzak-destek (${UZAK_SURUM}) unstable; urgency=medium

  * ${UZAK_SURUM} sürümü.

 -- Tervan Destek <destek@tervan.example>  ${uzak_rfc_tarih}
")
find_program(UZAK_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${uzak_paket}/uzak-destek.1.gz ${uzak_paket}/changelog.Debian.gz
  COMMAND ${UZAK_GZIP} -9nkf ${uzak_paket}/uzak-destek.1 ${uzak_paket}/changelog.Debian
  DEPENDS ${uzak_paket}/uzak-destek.1 ${uzak_paket}/changelog.Debian VERBATIM)
add_custom_target(paket_dosyalari ALL DEPENDS ${uzak_paket}/uzak-destek.1.gz ${uzak_paket}/changelog.Debian.gz)

include(GNUInstallDirs)
install(TARGETS uzak-destek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${uzak_paket}/tervan-uzak.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/tervan-uzak.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_BINARY_DIR}/src/ajan/uretilen/tervan-uzak-48.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps RENAME tervan-uzak.png)
install(FILES ${uzak_paket}/uzak-destek.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${uzak_paket}/changelog.Debian.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/uzak-destek)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME uzak-destek)
set(CPACK_PACKAGE_VERSION ${UZAK_SURUM})
set(CPACK_PACKAGE_CONTACT "Tervan Destek <destek@tervan.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity | kdialog | mate-dialogs")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# CPack puts the leading space before each line of the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "onaylı uzak destek istemcisi
Destek masasının bu bilgisayardaki sorunlara kullanıcının onayıyla
bakabilmesi için şifreli bağlantıyla aracı sunucuya bağlanır ve bir
pencerede erişim kodunu gösterir. Her istek önce kullanıcıya sorulur;
yalnız kabul edilen oturumda, yalnız okuyan tanı komutları çalışır.")
include(CPack)
