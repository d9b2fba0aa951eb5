@grid TreeList_MServerFee
@file 单位暂列费用/总承包服务.ZLSF
@file 专业暂列费用/总承包服务费/{T}.ZLSF
@disciplines 1,2,3,4,5,6,7
@set FlagLock=1
@columns 序号|名称|工作内容|计量单位|变量|备注|FlagLock
0|1|发包人发包专业工程管理和协调|对发包人发包的专业工程进行总承包管理和协调|项|ServerFee_Gl|按专业工程估算造价计取|6
0|2|发包人发包专业工程配合服务|提供现场垂直运输、脚手架、水电接驳等配合服务|项|ServerFee_Ph|按专业工程估算造价计取|6
0|3|发包人提供材料保管|对发包人提供的材料进行验收、保管和使用发放|项|ServerFee_Bg|按发包人供应材料价值计取|6
0||合计|||ServerFee_Total||0
