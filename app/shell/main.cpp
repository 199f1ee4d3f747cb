// KelvantoReaderConfig: configures the installation's card readers.
#include "FirstHinstance.h"
#include "KvReaderApiBase.h"
#include "QtTranslations.h"
#include "Unit1.h"
#include "WindowsAPIFunc.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallQtTranslations(QLocale(), &app);

    TFirstInstance instance;
    if (instance.CheckPrevInstance(1))
        return 0;

    TForm1Env env;
    env.MakeFacade = [] { return std::make_unique<TKvReaderBase>(CurrentServiceControl()); };
    TForm1 form(std::move(env));
    instance.SetWindow(&form);
    form.show();
    return app.exec();
}
