<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Messages</name>
    <message>
        <source>打开串口出错，请确定串口是否已被占用</source>
        <translation>Cannot open the serial port; check whether another program is using it</translation>
    </message>
    <message>
        <source>你输入的设备地址格式有误!</source>
        <translation>The device address you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的功能码格式有误!</source>
        <translation>The function code you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的数据长度格式有误!</source>
        <translation>The data length you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的起始地址格式有误!</source>
        <translation>The start address you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的数据长度格式有误,正确的值应该为1-24!</source>
        <translation>The data length you entered is not valid; it must be 1-24!</translation>
    </message>
    <message>
        <source>你输入的定时时长格式有误，应该为数字，值范围为100-60000!</source>
        <translation>The interval you entered is not valid; it must be a number from 100 to 60000!</translation>
    </message>
    <message>
        <source>你输入的定时时长格式有误，应该为数字，值范围为50-60000!</source>
        <translation>The interval you entered is not valid; it must be a number from 50 to 60000!</translation>
    </message>
    <message>
        <source>你输入的值有误!</source>
        <translation>The value you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的原设备地址格式有误!</source>
        <translation>The current device address you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的目标设备地址格式有误!</source>
        <translation>The new device address you entered is not valid!</translation>
    </message>
    <message>
        <source>请指定正确的设备地址，正确值范围为1-249</source>
        <translation>Please give a valid device address, from 1 to 249</translation>
    </message>
    <message>
        <source>请指定正确的设备地址，正确值范围为1-249!</source>
        <translation>Please give a valid device address, from 1 to 249!</translation>
    </message>
</context>
<context>
    <name>PortSelection</name>
    <message>
        <source>请选择端口</source>
        <translation>Please choose a port</translation>
    </message>
    <message>
        <source>所选的串行端口已被其他设备所使用!</source>
        <translation>The chosen serial port is in use by another device!</translation>
    </message>
    <message>
        <source>系统信息</source>
        <translation>System information</translation>
    </message>
    <message>
        <source>串口设置保存失败：没有设置目录（HOME 未设置或不是绝对路径）</source>
        <translation>Saving the serial settings failed: no settings directory (HOME is not set or not an absolute path)</translation>
    </message>
    <message>
        <source>串口设置保存失败：无法写入文件 %1</source>
        <translation>Saving the serial settings failed: cannot write the file %1</translation>
    </message>
    <message>
        <source>串口设置保存成功</source>
        <translation>Serial settings saved</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>System message</translation>
    </message>
</context>
<context>
    <name>TrendPlot</name>
    <message>
        <source>最新</source>
        <translation>Last</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message numerus="yes">
        <source>%n 个读数</source>
        <translation>
            <numerusform>%n reading</numerusform>
            <numerusform>%n readings</numerusform>
        </translation>
    </message>
    <message>
        <source>跟随</source>
        <translation>Follow</translation>
    </message>
</context>
<context>
    <name>TrendView</name>
    <message>
        <source>导出CSV失败，原有文件未被改动：
%1
%2</source>
        <translation>Exporting the CSV failed; the existing file was left unchanged:
%1
%2</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>清除趋势</source>
        <translation>Clear trend</translation>
    </message>
    <message>
        <source>导出CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>无数据</source>
        <translation>No data</translation>
    </message>
    <message>
        <source>%1  %2 lx  站号 %3</source>
        <translation>%1  %2 lx  station %3</translation>
    </message>
    <message>
        <source>已导出 %1</source>
        <translation>Exported %1</translation>
    </message>
    <message>
        <source>PNG图片无法生成</source>
        <translation>the PNG picture could not be made</translation>
    </message>
    <message>
        <source>已保存 %1</source>
        <translation>Saved %1</translation>
    </message>
    <message>
        <source>保存图片失败，原有文件未被改动：
%1
%2</source>
        <translation>Saving the picture failed; the existing file was left unchanged:
%1
%2</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>PNG图片 (*.png)</source>
        <translation>PNG picture (*.png)</translation>
    </message>
    <message>
        <source>保存图片…</source>
        <translation>Save picture…</translation>
    </message>
    <message>
        <source>1分钟</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>10分钟</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>锁定纵轴</source>
        <translation>Lock value axis</translation>
    </message>
</context>
<context>
    <name>WindowDressing</name>
    <message>
        <source>KV4730光照度传感器工具软件</source>
        <translation>KV4730 Light Sensor Tool</translation>
    </message>
    <message>
        <source>KV4730光照度传感器工具软件-%1 %2</source>
        <translation>KV4730 Light Sensor Tool-%1 %2</translation>
    </message>
    <message>
        <source>研制单位：%1</source>
        <translation>Developed by: %1</translation>
    </message>
    <message>
        <source>电话：%1</source>
        <translation>Tel: %1</translation>
    </message>
    <message>
        <source>网址：%1</source>
        <translation>Web: %1</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>KV4730光照度传感器工具软件</source>
        <translation>KV4730 Light Sensor Tool</translation>
    </message>
    <message>
        <source>MODBUS设置</source>
        <translation>MODBUS settings</translation>
    </message>
    <message>
        <source>设备地址</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>功 能 码</source>
        <translation>Function</translation>
    </message>
    <message>
        <source>超始地址</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>数据长度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>观察窗</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>光 照 度</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>温     度</source>
        <translation>Temp.</translation>
    </message>
    <message>
        <source>湿     度</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>气     压</source>
        <translation>Pressure</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>串口号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>保存设置</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>运行状态指示</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>数据采集通讯状态指示</source>
        <translation>State of the exchange with the sensor</translation>
    </message>
    <message>
        <source>误码率</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>测试统计</source>
        <translation>Polls sent</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>光照缩放系数</source>
        <translation>Light scale</translation>
    </message>
    <message>
        <source>读出</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>值范围为：0.2000-5.0000</source>
        <translation>Range: 0.2000-5.0000</translation>
    </message>
    <message>
        <source>通讯方式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>值范围为：1-查询方式  2-主动上传</source>
        <translation>Range: 1-polled  2-active upload</translation>
    </message>
    <message>
        <source>主动上传定时间隔</source>
        <translation>Upload interval</translation>
    </message>
    <message>
        <source>值范围为：1-65000</source>
        <translation>Range: 1-65000</translation>
    </message>
    <message>
        <source>光照度校正</source>
        <translation>Light correction</translation>
    </message>
    <message>
        <source>值范围为：1-2000，默认为1000</source>
        <translation>Range: 1-2000, default 1000</translation>
    </message>
    <message>
        <source>温度值校正</source>
        <translation>Temp. correction</translation>
    </message>
    <message>
        <source>湿度值</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>设备地址修改操作</source>
        <translation>Change device address</translation>
    </message>
    <message>
        <source>将地址       改为</source>
        <translation>Change          to</translation>
    </message>
    <message>
        <source>地址值范围为：1-249</source>
        <translation>Address range: 1-249</translation>
    </message>
    <message>
        <source>执行</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>读地址</source>
        <translation>Read addr.</translation>
    </message>
    <message>
        <source>数据查询操作</source>
        <translation>Data query</translation>
    </message>
    <message>
        <source>定时时长(ms)</source>
        <translation>Interval (ms)</translation>
    </message>
    <message>
        <source>单次</source>
        <translation>Once</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>主动上传模式</source>
        <translation>Active upload</translation>
    </message>
    <message>
        <source>二次开发命令观察窗口</source>
        <translation>Frames for integrators</translation>
    </message>
    <message>
        <source>发送命令:</source>
        <translation>Sent:</translation>
    </message>
    <message>
        <source>接收命令:</source>
        <translation>Reply:</translation>
    </message>
</context>
</TS>
